/*
 * Gives tests a library directory emptied before and after they run, plus helpers that build
 * windows and put raw bytes on disk. The stored defaults for recent templates and migrations are
 * cleared with the files, so a one-time step can run again in the next test.
 */
#pragma once

// A clean template library and settings for each test, inside the test home.
#include "Platform/UserDefaults.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/RecentTemplatesManager.h"
#include "TagWindows/TemplateFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace TemplateLibraryTest {

// The window has a single row holding the asked number of buttons, labelled B0, B1 and so on; zero
// gives an empty row.
inline CustomTagWindow windowNamed(const QString& name, int buttons = 1) {
    CustomTagWindow window = CustomTagWindow::make(name, QStringLiteral("test"));
    CustomTagRow row{QUuid::createUuid(), QStringLiteral("Row"), {}, false};
    for (int i = 0; i < buttons; ++i) {
        row.buttons.push_back(CustomTagButton::make(
            QStringLiteral("B%1").arg(i), std::nullopt, 1, 2, Qt::red, true, CustomTagButtonKind::tag,
            LabelAssignmentMode::latestEngaged, TagBehavior::singlePress));
    }
    window.rows.push_back(row);
    return window;
}

inline QString libraryPath(const QString& fileName) {
    return QDir(CustomTagManager::libraryDirectory()).filePath(fileName);
}

// A failed assertion here returns from this helper alone; the calling test carries on.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // The directory is created again at the end because some tests place links in it directly, and
    // linking does not create folders.
    static void reset() {
        QDir(CustomTagManager::libraryDirectory()).removeRecursively();
        Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
        for (const QString& key :
             {RecentTemplatesManager::entriesKey(), RecentTemplatesManager::migrationDoneKey(),
              CustomTagManager::factoryCollisionMigrationDoneKey()}) {
            defaults.remove(key);
        }
        CustomTagManager::ensureLibraryDirectory();
    }
};

} // namespace TemplateLibraryTest
