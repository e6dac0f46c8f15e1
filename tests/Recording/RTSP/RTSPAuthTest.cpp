// Basic and Digest logins: the published examples, which challenge is answered, and that no server
// or login value can add a line to a request.
#include "Recording/RTSP/RTSPAuth.h"

#include <gtest/gtest.h>

namespace {

RTSPHeaderList challengeHeaders(std::initializer_list<const char*> values) {
    RTSPHeaderList headers{{"CSeq", "2"}};
    for (const char* value : values)
        headers.append({"WWW-Authenticate", QString::fromUtf8(value)});
    return headers;
}

} // namespace

TEST(RTSPAuth, DigestAndBasicAnswersMatchThePublishedExamples) {
    struct Case {
        const char* challenge;
        const char* username;
        const char* password;
        const char* uri;
        const char* cnonce;
        const char* expectedResponse;
    };
    const Case cases[] = {
        // RFC 2617 section 3.5.
        {R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")",
         "Mufasa", "Circle Of Life", "/dir/index.html", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
        // RFC 7616 section 3.9.1, the MD5 answer.
        {R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=MD5, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
         "Mufasa", "Circle of Life", "/dir/index.html", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
         "8ca523f5e9506fed4657c9700eebdbec"},
    };
    for (const Case& c : cases) {
        const auto challenge = RTSPAuthChallenge::parse(challengeHeaders({c.challenge}));
        ASSERT_TRUE(challenge) << c.challenge;
        const RTSPAuthorization answer =
            challenge->authorizationHeader(c.username, c.password, "GET", c.uri, c.cnonce, 1);
        ASSERT_EQ(answer.problem, RTSPAuthProblem::None);
        EXPECT_TRUE(answer.value.contains(QStringLiteral("response=\"%1\"").arg(c.expectedResponse)))
            << answer.value.toStdString();
        EXPECT_TRUE(answer.value.contains("qop=auth, nc=00000001, cnonce=\"" + QString(c.cnonce) + "\""));
    }

    // RFC 7617 section 2.
    const auto basic = RTSPAuthChallenge::parseSingle("Basic realm=\"WallyWorld\"");
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->authorizationHeader("Aladdin", "open sesame", "DESCRIBE", "rtsp://cam/", "", 1).value,
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(RTSPAuth, ChoosesTheChallengeItCanAnswer) {
    using Scheme = RTSPAuthChallenge::Scheme;
    struct Case {
        std::initializer_list<const char*> headers;
        std::optional<Scheme> scheme;
        const char* realm;
    };
    const Case cases[] = {
        {{"Basic realm=\"b\"", "Digest realm=\"d\", nonce=\"n\""}, Scheme::Digest, "d"},
        {{"Digest realm=\"d\", nonce=\"n\"", "Basic realm=\"b\""}, Scheme::Digest, "d"},
        {{"Digest realm=\"first\", nonce=\"1\"", "Digest realm=\"second\", nonce=\"2\""},
         Scheme::Digest,
         "first"},
        // A hash we cannot compute gives way to one we can, then to Basic.
        {{"Digest realm=\"sha\", nonce=\"1\", algorithm=SHA-256",
          "Digest realm=\"md5\", nonce=\"2\", algorithm=MD5"},
         Scheme::Digest,
         "md5"},
        {{"Digest realm=\"sha\", nonce=\"1\", algorithm=SHA-256", "Basic realm=\"b\""}, Scheme::Basic, "b"},
        {{"Basic"}, std::nullopt, ""},
        {{"Basic charset=\"UTF-8\""}, Scheme::Basic, ""},
        {{"Digest realm=\"d\""}, std::nullopt, ""},
        {{"Digest nonce=\"n\""}, std::nullopt, ""},
        {{"Bearer realm=\"x\""}, std::nullopt, ""},
        {{}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto challenge = RTSPAuthChallenge::parse(challengeHeaders(c.headers));
        ASSERT_EQ(challenge.has_value(), c.scheme.has_value()) << *c.headers.begin();
        if (challenge) {
            EXPECT_EQ(challenge->scheme, *c.scheme);
            EXPECT_EQ(challenge->realm, c.realm);
        }
    }
    // The header name is matched in any case.
    EXPECT_TRUE(RTSPAuthChallenge::parse({{"www-AUTHENTICATE", "Basic realm=\"x\""}}));
    // Only an unhashable Digest: chosen, so the caller can say the method is unsupported.
    const auto sha =
        RTSPAuthChallenge::parse(challengeHeaders({"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256"}));
    ASSERT_TRUE(sha);
    EXPECT_FALSE(sha->isAlgorithmSupported());
    EXPECT_EQ(sha->authorizationHeader("u", "p", "DESCRIBE", "rtsp://cam/", "00", 1).problem,
              RTSPAuthProblem::UnsupportedAlgorithm);
}

TEST(RTSPAuth, ReadsParametersWithQuotedCommasCaseAndRepeats) {
    const auto challenge = RTSPAuthChallenge::parseSingle(
        "  Digest REALM = \"a, b\", Nonce=\"x=y\", nonce=\"later\", qop=\"auth-int\", STALE=TRUE\t");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->realm, "a, b");
    EXPECT_EQ(challenge->nonce, "later");
    EXPECT_TRUE(challenge->stale);
    EXPECT_FALSE(RTSPAuthChallenge::parseSingle("Digest realm=\"r\", nonce=\"n\"")->stale);
    EXPECT_EQ(RTSPAuthChallenge::parseParameters("a=1=2, b=, c")["a"], "1=2");
    EXPECT_FALSE(RTSPAuthChallenge::parseParameters("a=1=2, b=, c").contains("b"));
}

TEST(RTSPAuth, DigestValueLayout) {
    const auto full = RTSPAuthChallenge::parseSingle(
        "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int, auth\", opaque=\"o\", algorithm=md5");
    const QString value = full->authorizationHeader("u", "p", "SETUP", "rtsp://cam/track1", "abc", 255).value;
    EXPECT_TRUE(
        value.startsWith("Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"rtsp://cam/track1\", "
                         "qop=auth, nc=000000ff, cnonce=\"abc\", response=\""))
        << value.toStdString();
    EXPECT_TRUE(value.endsWith("\", opaque=\"o\", algorithm=md5"));

    // "auth" must be offered exactly: otherwise the older form without qop, nc and cnonce.
    for (const char* qop : {"auth-int", "AUTH"}) {
        const auto other = RTSPAuthChallenge::parseSingle(
            QStringLiteral("Digest realm=\"r\", nonce=\"n\", qop=\"%1\"").arg(qop));
        const QString shortValue =
            other->authorizationHeader("u", "p", "PLAY", "rtsp://cam/", "abc", 1).value;
        EXPECT_FALSE(shortValue.contains("nc=")) << qop;
        EXPECT_FALSE(shortValue.contains("cnonce")) << qop;
    }
}

TEST(RTSPAuth, RefusesValuesThatWouldBreakTheHeaderLine) {
    struct Case {
        const char* challenge;
        const char* username;
        RTSPAuthProblem problem;
    };
    const Case cases[] = {
        // What the server sent...
        {"Digest realm=\"r\r\nX-Injected: 1\", nonce=\"n\"", "u", RTSPAuthProblem::UnsafeServerValue},
        {"Digest realm=\"r\", nonce=\"n\nX: 1\"", "u", RTSPAuthProblem::UnsafeServerValue},
        {"Digest realm=\"r\", nonce=\"n\", opaque=\"o\x01\"", "u", RTSPAuthProblem::UnsafeServerValue},
        {"Digest realm=\"r\", nonce=\"n\", algorithm=MD5\rX", "u", RTSPAuthProblem::UnsupportedAlgorithm},
        // ...told apart from the user's own name.
        {"Digest realm=\"r\", nonce=\"n\"", "u\"ser", RTSPAuthProblem::UnsafeUserName},
        {"Digest realm=\"r\", nonce=\"n\"", "u\r\nser", RTSPAuthProblem::UnsafeUserName},
        {"Basic realm=\"r\"", "us:er", RTSPAuthProblem::UnsafeUserName},
        {"Basic realm=\"r\"", "us\"er", RTSPAuthProblem::None}, // encoded, never echoed
        // Passwords are only hashed or encoded: any character is fine.
        {"Digest realm=\"r\", nonce=\"n\"", "user", RTSPAuthProblem::None},
    };
    for (const Case& c : cases) {
        const auto challenge = RTSPAuthChallenge::parseSingle(QString::fromUtf8(c.challenge));
        ASSERT_TRUE(challenge) << c.challenge;
        const RTSPAuthorization answer =
            challenge->authorizationHeader(c.username, "p\"a\r\ns", "DESCRIBE", "rtsp://cam/", "0011", 1);
        EXPECT_EQ(answer.problem, c.problem) << c.challenge << " / " << c.username;
        EXPECT_EQ(answer.value.isEmpty(), c.problem != RTSPAuthProblem::None);
    }
    // With qop=auth an empty client nonce (a failed random source) is never sent.
    const auto qop = RTSPAuthChallenge::parseSingle("Digest realm=\"r\", nonce=\"n\", qop=auth");
    EXPECT_EQ(qop->authorizationHeader("u", "p", "DESCRIBE", "rtsp://cam/", "", 1).problem,
              RTSPAuthProblem::NoClientNonce);
}

TEST(RTSPAuth, ClientNoncesAreFreshHexAndEmptyLoginsAreEmpty) {
    const QString first = RTSPAuthChallenge::randomCnonce();
    EXPECT_EQ(first.size(), 16);
    EXPECT_TRUE(QByteArray::fromHex(first.toLatin1()).toHex() == first.toLatin1());
    EXPECT_NE(first, RTSPAuthChallenge::randomCnonce());
    EXPECT_TRUE((RTSPCredentials{"", ""}).isEmpty());
    EXPECT_FALSE((RTSPCredentials{"user", ""}).isEmpty());
    EXPECT_FALSE((RTSPCredentials{"", "secret"}).isEmpty());
}
