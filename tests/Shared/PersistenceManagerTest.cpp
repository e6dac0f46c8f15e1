/*
 * Checks that a named location is a subfolder of one base folder, and that a video's frame folder
 * takes its name from a hash of the encoded URL text.
 */
#include "Shared/PersistenceManager.h"
#include "Platform/StandardPaths.h"
#include "Stack/FrameCaptureUtility.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(PersistenceManagerTest, LocationsLiveInNamedSubfoldersOfTheBaseFolder) {
    PersistenceManager& manager = PersistenceManager::shared();
    EXPECT_EQ(manager.baseDirectory(), QDir::cleanPath(Platform::StandardPaths::documents() + "/Morvantis"));
    EXPECT_TRUE(QFileInfo(manager.baseDirectory()).isDir());
    const QString first = manager.url("stack-frames", "a.png");
    EXPECT_EQ(first, manager.baseDirectory() + "/stack-frames/a.png");
    EXPECT_TRUE(QFileInfo(manager.baseDirectory() + "/stack-frames").isDir());
    // url() creates the subfolder but not the file, so a caller can write to the path at once and
    // must not take it as proof that the file exists.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(manager.url("stack-frames", "a.png"), first);
    EXPECT_EQ(&PersistenceManager::shared(), &manager);
}

TEST(PersistenceManagerTest, FrameFoldersAreNamedByTheHashOfTheUrlText) {
    EXPECT_EQ(QFileInfo(FrameCaptureUtility::framesDirectory(QUrl("abc"))).fileName(), "193485963");
    // The space becomes %20 in the encoded text, so both spellings hash alike; another directory
    // changes the hash.
    const QString spaced = FrameCaptureUtility::framesDirectory(QUrl::fromLocalFile("/v/my game.mov"));
    const QString encoded = FrameCaptureUtility::framesDirectory(QUrl("file:///v/my%20game.mov"));
    EXPECT_EQ(spaced, encoded);
    EXPECT_NE(spaced, FrameCaptureUtility::framesDirectory(QUrl::fromLocalFile("/w/my game.mov")));
    EXPECT_TRUE(QFileInfo(spaced).isDir());
}
