/*
 * Checks that typed settings written to a JSON file come back with their types, and that the
 * standard folders asked for lie below a relocated home. The UserDefaults tests each work on a
 * file in a fresh temporary folder, so no stored value passes from one to the next. Reads give an
 * optional, which is empty for a missing key, a value of another type or an unreadable file unless
 * a registered default steps in. The folder test needs ZENTU_HOME set before it runs.
 */
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"

#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using Platform::UserDefaults;

TEST(UserDefaults, TypedValuesSurviveAReopen) {
    TestSupport::TempDir dir;
    const QString file = dir.filePath("settings.json");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    {
        UserDefaults defaults(file);
        defaults.set("zentu.live.quality", "1080p60");
        defaults.set("zentu.flag", true);
        // 2^40 does not fit 32 bits, so a read that narrows to int would fail here.
        defaults.set("zentu.count", qint64(1) << 40);
        defaults.set("zentu.ratio", 0.25);
        defaults.set("com.zentu.recentTemplates", QStringList{"only one"});
        // The length is given because the data starts with a zero byte: without it the array would
        // end there and be empty.
        defaults.set("zentu.blob", QByteArray("\x00\x01\xff", 3));
        defaults.set("com.zentu.funnel.installed", when);
        defaults.sync();
    }
    // The first instance is gone by now, so what this one reads must come from the file.
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.string("zentu.live.quality"), "1080p60");
    EXPECT_EQ(defaults.boolean("zentu.flag"), true);
    EXPECT_EQ(defaults.integer("zentu.count"), qint64(1) << 40);
    EXPECT_EQ(defaults.real("zentu.ratio"), 0.25);
    EXPECT_EQ(defaults.stringList("com.zentu.recentTemplates"), QStringList{"only one"});
    EXPECT_EQ(defaults.data("zentu.blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(defaults.date("com.zentu.funnel.installed"), when);
}

TEST(UserDefaults, WrongTypeReadsAsAbsentAndFallsBackToTheRegisteredDefault) {
    TestSupport::TempDir dir;
    UserDefaults defaults(dir.filePath("settings.json"));
    defaults.set("zentu.flag", "yes");
    // Text that would parse as a number still does not read as one: no conversion takes place.
    defaults.set("zentu.count", "12");
    EXPECT_FALSE(defaults.boolean("zentu.flag").has_value());
    EXPECT_FALSE(defaults.integer("zentu.count").has_value());
    EXPECT_FALSE(defaults.stringList("zentu.flag").has_value());

    defaults.registerDefaults({{"zentu.flag", false}, {"NSQuitAlwaysKeepsWindows", false}});
    // The stored "yes" is still there; being no boolean, it gives way to the default.
    EXPECT_EQ(defaults.boolean("zentu.flag"), false);
    EXPECT_EQ(defaults.boolean("NSQuitAlwaysKeepsWindows"), false);
    EXPECT_FALSE(defaults.contains("NSQuitAlwaysKeepsWindows")); // defaults are not stored

    defaults.remove("zentu.count");
    EXPECT_FALSE(defaults.contains("zentu.count"));
    EXPECT_FALSE(defaults.string("zentu.count").has_value());
}

TEST(UserDefaults, ADamagedSettingsFileReadsAsEmpty) {
    TestSupport::TempDir dir;
    const QString file = dir.write("settings.json", "{ not json");
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.string("zentu.anything").has_value());
}

TEST(StandardPaths, EveryFolderLivesBelowTheRelocatedHome) {
    const QString home = QString::fromUtf8(qgetenv("ZENTU_HOME"));
    ASSERT_FALSE(home.isEmpty()) << "the test main relocates the home folder";
    const QStringList folders{Platform::StandardPaths::applicationSupport(),
                              Platform::StandardPaths::documents(), Platform::StandardPaths::movies(),
                              Platform::StandardPaths::temporary()};
    // The added slash keeps a sibling such as /tmp/home2 from passing as a folder below /tmp/home.
    for (const QString& folder : folders)
        EXPECT_TRUE(folder.startsWith(QDir::cleanPath(home) + "/")) << folder.toStdString();
    EXPECT_TRUE(Platform::StandardPaths::applicationSupport().endsWith("/.local/share/Zentu"));
    EXPECT_TRUE(Platform::StandardPaths::movies().endsWith("/Videos"));
    EXPECT_TRUE(UserDefaults::standard().string("zentu.none").has_value() == false);
}
