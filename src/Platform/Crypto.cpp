/*
 * Seals and opens byte arrays with AES-256-GCM, hashes them and draws random bytes, all through
 * OpenSSL. A sealed box carries its own nonce and tag, and both directions work out their offsets
 * from the same two size constants. Failure is nullopt from the AES functions but an empty array
 * from hashing and random bytes. initialize() has to run before the rest, because OpenSSL
 * otherwise sets itself up with its defaults on first use.
 */
#include "Platform/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace Platform::Crypto {
namespace {
constexpr int kAes256KeySize = 32;

// Lets the AES functions return early at any step without leaking the context; freeing it also
// clears the key material it holds.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

auto* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}
auto* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// An empty result means failure, since a real digest has a fixed size: 32 bytes for SHA-256, 16
// for MD5.
QByteArray digest(const QByteArray& data, const EVP_MD* algorithm) {
    QByteArray out(EVP_MD_get_size(algorithm), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), bytes(out), &length, algorithm,
                   nullptr) != 1)
        return {};
    out.resize(static_cast<qsizetype>(length));
    return out;
}
} // namespace

std::optional<QByteArray> sealAesGcm(const QByteArray& plaintext, const QByteArray& key) {
    if (key.size() != kAes256KeySize)
        return std::nullopt;
    const QByteArray nonce = randomBytes(kAesGcmNonceSize);
    // randomBytes() reports failure as an empty array, which this catches. Sealing must not go on
    // without a fresh nonce: repeating one under the same key breaks GCM.
    if (nonce.size() != kAesGcmNonceSize)
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    // The cipher is chosen first, then the nonce length, and only then are key and nonce given,
    // because the length must be known when the nonce is read.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kAesGcmNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;

    // GCM adds no padding, so 100 bytes of plaintext give 12 + 100 + 16 = 128: nonce at 0,
    // ciphertext at 12, tag at 112.
    QByteArray box(kAesGcmNonceSize + plaintext.size() + kAesGcmTagSize, Qt::Uninitialized);
    std::memcpy(box.data(), nonce.constData(), kAesGcmNonceSize);
    unsigned char* cipher = bytes(box) + kAesGcmNonceSize;
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(context.get(), cipher, &written, bytes(plaintext),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + written, &finalWritten) != 1)
        return std::nullopt;
    unsigned char* tag = cipher + written + finalWritten;
    // The tag exists only after EVP_EncryptFinal_ex has run.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kAesGcmTagSize, tag) != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> openAesGcm(const QByteArray& combined, const QByteArray& key) {
    // Exactly 28 bytes is accepted: it is the box of an empty plaintext, with cipherSize 0.
    if (key.size() != kAes256KeySize || combined.size() < kAesGcmNonceSize + kAesGcmTagSize)
        return std::nullopt;
    const qsizetype cipherSize = combined.size() - kAesGcmNonceSize - kAesGcmTagSize;
    const unsigned char* nonce = bytes(combined);
    const unsigned char* cipher = nonce + kAesGcmNonceSize;
    QByteArray tag = combined.right(kAesGcmTagSize);

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kAesGcmNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) != 1)
        return std::nullopt;

    QByteArray plaintext(cipherSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // EVP_DecryptUpdate already writes plaintext that is not yet verified. The tag is compared in
    // EVP_DecryptFinal_ex, so it must be set before that call.
    if (EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, cipher, static_cast<int>(cipherSize)) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kAesGcmTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) != 1)
        return std::nullopt; // authentication failed: no partial plaintext escapes
    plaintext.resize(written + finalWritten);
    return plaintext;
}

QByteArray sha256(const QByteArray& data) {
    return digest(data, EVP_sha256());
}

QByteArray md5(const QByteArray& data) {
    return digest(data, EVP_md5());
}

QByteArray randomBytes(int count) {
    if (count <= 0)
        return {};
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(out), count) != 1)
        return {};
    return out;
}

void initialize() {
    // The first initialisation decides whether OpenSSL registers its exit handler. That handler
    // would drop the hook that frees a thread's error queue and random generators when the thread
    // ends, so a thread ending after it left them behind (and using OpenSSL while it runs is
    // undefined). Everything OpenSSL keeps globally stays reachable to the end instead.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace Platform::Crypto
