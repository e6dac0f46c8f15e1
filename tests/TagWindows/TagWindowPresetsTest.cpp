/*
 * Checks how TagWindowPresets finds and reads preset windows: one test uses the preset in the
 * program's resources, the other uses files written to temporary folders. load goes through the
 * folders in order, accepts sealed or plain content, marks the window as factory and can replace
 * its name. The resource test registers the resources before it opens the preset or asks all() for
 * the list.
 */
#include "TagWindows/TagWindowPresets.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuCrypto.h"
#include "TagWindows/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this function, so after a failed open the caller runs on. The file is
// flushed and closed when it goes out of scope, before load reads it.
void writePresetFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

CustomTagWindow storedSampleWindow() {
    CustomTagWindow window = CustomTagWindow::make(QStringLiteral("Stored Name"), QStringLiteral("d"));
    // A whole second, so that createdAt comes back equal from both stored date forms.
    window.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    window.modifiedAt = window.createdAt;
    return window;
}

} // namespace

TEST(TagWindowPresets, ShippedPresetIsASealedFactoryWindowWithItsFixedId) {
    TagWindowPresets::registerResources();
    QFile file(QStringLiteral(":/presets/OrvelsCodeWindow.zentu-tags"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(ZentuCrypto::magic()));

    const std::vector<CustomTagWindow>& presets = TagWindowPresets::all();
    ASSERT_EQ(presets.size(), 1u);
    const CustomTagWindow& preset = presets.front();
    EXPECT_EQ(preset.name, QStringLiteral("Orvel's Tag Window"));
    EXPECT_TRUE(preset.isFactory);
    EXPECT_EQ(preset.id, TagWindowPresets::orvelsTagWindowId());
    EXPECT_EQ(&TagWindowPresets::all(), &presets); // loaded once

    // A usable window: tag and label buttons, every hotkey distinct and reachable (lower case).
    const std::vector<CustomTagButton> buttons = preset.allButtons();
    ASSERT_GE(buttons.size(), 6u);
    QSet<QString> keys;
    bool hasToggle = false;
    bool hasLabel = false;
    for (const CustomTagButton& button : buttons) {
        // Asserted because the value is dereferenced below; a button without a hotkey ends the
        // test.
        ASSERT_TRUE(button.keyboardShortcut.has_value()) << button.label.toStdString();
        EXPECT_EQ(*button.keyboardShortcut, button.keyboardShortcut->toLower());
        EXPECT_FALSE(keys.contains(*button.keyboardShortcut));
        keys.insert(*button.keyboardShortcut);
        hasToggle = hasToggle || button.tagBehavior == TagBehavior::toggle;
        hasLabel = hasLabel || button.kind == CustomTagButtonKind::label;
    }
    EXPECT_TRUE(hasToggle);
    EXPECT_TRUE(hasLabel);
}

// Plain JSON, numeric dates and another stored name all load; the first folder that has the file wins;
// a missing file gives none.
TEST(TagWindowPresets, LoadReadsEveryFormAndPrefersTheFirstFolder) {
    QTemporaryDir first;
    QTemporaryDir second;
    const CustomTagWindow window = storedSampleWindow();
    writePresetFile(QDir(first.path()).filePath(QStringLiteral("Plain.zentu-tags")),
                    TemplateFile::encode(window));
    writePresetFile(
        QDir(first.path()).filePath(QStringLiteral("Numeric.zentu-tags")),
        JsonCoding::serialize(window.toJson(JsonDateForm::secondsSinceReferenceDate), JsonLayout::compact));
    // It has the same name and dates as window, so the id is what tells which folder's file was
    // loaded.
    CustomTagWindow other = storedSampleWindow();
    writePresetFile(QDir(first.path()).filePath(QStringLiteral("Both.zentu-tags")),
                    TemplateFile::seal(window));
    writePresetFile(QDir(second.path()).filePath(QStringLiteral("Both.zentu-tags")),
                    TemplateFile::seal(other));
    // This file is only in the second folder, so load has to go past the first to reach it, and
    // then gives no window because the content does not parse.
    writePresetFile(QDir(second.path()).filePath(QStringLiteral("Broken.zentu-tags")), "{not json");
    const QStringList folders{first.path(), second.path()};

    for (const char* resource : {"Plain", "Numeric"}) {
        // The name given here wins over the stored one, while the id and creation date stay as in
        // the file.
        const std::optional<CustomTagWindow> loaded = TagWindowPresets::load(
            QString::fromUtf8(resource), QStringLiteral("zentu-tags"), QStringLiteral("Shown Name"), folders);
        ASSERT_TRUE(loaded) << resource;
        EXPECT_EQ(loaded->id, window.id);
        EXPECT_EQ(loaded->name, QStringLiteral("Shown Name"));
        EXPECT_TRUE(loaded->isFactory);
        EXPECT_EQ(loaded->createdAt, window.createdAt);
    }
    // With std::nullopt for the name, the one stored in the file is kept.
    const std::optional<CustomTagWindow> both =
        TagWindowPresets::load(QStringLiteral("Both"), QStringLiteral("zentu-tags"), std::nullopt, folders);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->id, window.id);
    EXPECT_EQ(both->name, QStringLiteral("Stored Name"));
    EXPECT_FALSE(TagWindowPresets::load(QStringLiteral("Missing"), QStringLiteral("zentu-tags"), std::nullopt,
                                        folders));
    EXPECT_FALSE(TagWindowPresets::load(QStringLiteral("Broken"), QStringLiteral("zentu-tags"), std::nullopt,
                                        folders));
}
