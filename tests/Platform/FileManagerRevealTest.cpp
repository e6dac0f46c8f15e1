#include "Platform/FileManagerReveal.h"

#include "support/TempDir.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <vector>

using Platform::FileManagerReveal;

namespace {

// A reveal whose file manager answers `shown`, recording what it was asked.
struct RecordedReveal {
    explicit RecordedReveal(bool shown) {
        reveal.showItems = [this, shown](const QStringList& uris, std::function<void(bool)> done) {
            asked.push_back(uris);
            done(shown);
        };
        reveal.openFolder = [this](const QUrl& folder) {
            opened.push_back(folder);
            return true;
        };
    }
    FileManagerReveal reveal;
    std::vector<QStringList> asked;
    std::vector<QUrl> opened;
};

} // namespace

TEST(FileManagerRevealTest, AsksFileManagerToSelectTheFileAndFallsBackToItsFolder) {
    const QUrl movie = QUrl::fromLocalFile("/home/coach/Exports/first half.mp4");
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        RecordedReveal recorded(shown);
        recorded.reveal.reveal(movie);
        ASSERT_EQ(recorded.asked.size(), 1u);
        EXPECT_EQ(recorded.asked[0], QStringList{"file:///home/coach/Exports/first%20half.mp4"});
        // The folder is opened only when the file manager could not show the file; the movie never is.
        EXPECT_EQ(recorded.opened, shown ? std::vector<QUrl>{}
                                         : std::vector<QUrl>{QUrl::fromLocalFile("/home/coach/Exports")});
    }
}

TEST(FileManagerRevealTest, IgnoresAnythingButLocalFiles) {
    RecordedReveal recorded(false);
    recorded.reveal.reveal(QUrl("https://example.com/movie.mp4"));
    recorded.reveal.reveal(QUrl());
    EXPECT_TRUE(recorded.asked.empty());
    EXPECT_TRUE(recorded.opened.empty());
}

// On a desktop without a launcher the default fallback opens nothing and leaves Qt no launcher to warn
// about; the file manager's own answer is not waited for here.
TEST(FileManagerRevealTest, TheFolderFallbackWithoutALauncherOpensNothingAndWarnsNothing) {
    static QStringList warnings;
    warnings.clear();
    const QByteArray path = qgetenv("PATH");
    TestSupport::TempDir empty;
    qputenv("PATH", empty.path().toUtf8());
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings << text;
        });
    const bool opened = FileManagerReveal().openFolder(QUrl::fromLocalFile(empty.path()));
    qInstallMessageHandler(previous);
    qputenv("PATH", path);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral(" | ")).toStdString();
}
