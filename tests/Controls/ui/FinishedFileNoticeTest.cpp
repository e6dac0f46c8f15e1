/*
 * Checks the note that tells where finished files were written, first its wording and then its
 * life on a window. The wording depends only on the list of file addresses, so no file has to
 * exist. A host window has one current note: showing another reuses the same object, and closing
 * it leaves the host with none.
 */
#include "Controls/ui/FinishedFileNotice.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FinishedFileNotice, SaysWhichFilesAndWhichFolder) {
    const QUrl game = QUrl::fromLocalFile("/home/coach/Movies/game.mp4");
    const QUrl half = QUrl::fromLocalFile("/home/coach/Movies/half.mp4");
    const QUrl elsewhere = QUrl::fromLocalFile("/home/coach/Clips/shot.mp4");
    // For game.mp4 in Movies and shot.mp4 in Clips the text names Movies, the folder of the first
    // file. An empty list gives an empty text.
    const struct {
        QList<QUrl> files;
        QString text;
    } cases[] = {
        {{game}, QString::fromUtf8("“game.mp4” is in /home/coach/Movies.")},
        {{game, half}, QString::fromUtf8("2 files are in /home/coach/Movies.")},
        {{game, elsewhere},
         QString::fromUtf8("2 files are in /home/coach/Movies and the folders beside it.")},
        {{}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FinishedFileNotice::placeText(c.files), c.text) << c.text.toStdString();
}

TEST(FinishedFileNotice, ShowsTheFilesOnRequestAndClosesWhenAsked) {
    QWidget host;
    host.resize(1280, 720);
    host.show();
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/out/a.mp4"), QUrl::fromLocalFile("/tmp/out/b.mp4")};
    QList<QUrl> revealed;
    EXPECT_EQ(FinishedFileNotice::show(&host, "Export finished", {}, {}), nullptr) << "nothing written";
    FinishedFileNotice* notice = FinishedFileNotice::show(&host, "Export finished", files,
                                                          [&](const QList<QUrl>& f) { revealed = f; });
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(FinishedFileNotice::current(&host), notice);
    EXPECT_TRUE(host.rect().contains(notice->geometry())) << "the whole note is on the window";
    // The click runs the callback before it returns, so the list can be compared at once.
    notice->showButton()->click();
    EXPECT_EQ(revealed, files);

    // The next job's note takes the place of the last one.
    EXPECT_EQ(FinishedFileNotice::show(&host, "Recording saved", {files.front()}, {}), notice);
    EXPECT_EQ(notice->headline(), "Recording saved");
    EXPECT_TRUE(notice->showButton()->isHidden()) << "no way to show it: no button";
    // What the job did comes before where its file is.
    FinishedFileNotice::show(&host, "Export finished", {files.front()}, {}, "The 3 tags were joined.");
    EXPECT_EQ(notice->detail(), "The 3 tags were joined. " + FinishedFileNotice::placeText({files.front()}));
    notice->closeButton()->click();
    EXPECT_EQ(FinishedFileNotice::current(&host), nullptr);
}
