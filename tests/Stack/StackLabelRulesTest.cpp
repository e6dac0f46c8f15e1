#include "Stack/StackLabelRules.h"

#include "Utilities/SearchMatcher.h"
#include "Utilities/SystemColors.h"

#include <gtest/gtest.h>

namespace {

AssignedTagLabel labelRulesLabel(const QString& name) {
    return {QUuid::createUuid(), QUuid::createUuid(), name, QDateTime::currentDateTimeUtc()};
}

VideoTag labelRulesTag(std::vector<AssignedTagLabel> labels, QUuid categoryId = QUuid::createUuid(),
                       std::optional<QUuid> sourceButtonId = std::nullopt) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.categoryId = categoryId;
    tag.sourceButtonId = sourceButtonId;
    tag.appliedLabels = std::move(labels);
    return tag;
}

StackItem labelRulesClip(const QUuid& tagId, std::vector<AssignedTagLabel> own = {}, bool detached = false,
                         std::optional<QString> note = std::nullopt) {
    StackItem item =
        StackItem::make(StackItemContent::clip({tagId, QUrl::fromLocalFile("/v.mov"), 0, 2, 0, 2}));
    item.appliedLabels = std::move(own);
    item.labelsDetached = detached;
    item.note = std::move(note);
    return item;
}

std::vector<QString> labelRulesNames(const std::vector<AssignedTagLabel>& labels) {
    std::vector<QString> names;
    for (const AssignedTagLabel& label : labels) {
        names.push_back(label.labelNameSnapshot);
    }
    return names;
}

CustomTagButton labelRulesButton(const QString& label, const QColor& textColor) {
    CustomTagButton button;
    button.id = QUuid::createUuid();
    button.label = label;
    button.buttonStyle.textColor = CodableColor::fromColor(textColor);
    return button;
}

TEST(StackLabelRulesTest, ItemsShowTheirOwnLabelsOrTheirTagsWhileAttached) {
    const VideoTag tag = labelRulesTag({labelRulesLabel("Left"), labelRulesLabel("Won")});
    const std::vector<VideoTag> tags{tag};
    const StackLabelRules::TagIndex index = StackLabelRules::indexTags(tags);
    StackItem stopFrame =
        StackItem::make(StackItemContent::stopFrame({QUrl::fromLocalFile("/v.mov"), 1, 3, "a.png"}));
    const struct {
        const char* name;
        StackItem item;
        std::vector<QString> expected;
    } cases[] = {
        {"attached, none of its own", labelRulesClip(tag.id), {"Left", "Won"}},
        {"detached and empty", labelRulesClip(tag.id, {}, true), {}},
        {"its own, attached", labelRulesClip(tag.id, {labelRulesLabel("Right")}), {"Right"}},
        {"its own, detached", labelRulesClip(tag.id, {labelRulesLabel("Right")}, true), {"Right"}},
        {"tag deleted", labelRulesClip(QUuid::createUuid()), {}},
        {"stop frame", stopFrame, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoTag* source = StackLabelRules::sourceTag(c.item, index);
        EXPECT_EQ(labelRulesNames(StackLabelRules::effectiveLabels(c.item, source)), c.expected);
        EXPECT_EQ(StackLabelRules::searchableText(c.item, source), c.expected);
    }
}

// The search reads the effective labels and the note; every word of the query must be found in
// one and the same text.
TEST(StackLabelRulesTest, SearchReadsLabelsAndNoteAndNeedsAllWordsInOneText) {
    const VideoTag tag = labelRulesTag({labelRulesLabel("Corner Kick"), labelRulesLabel("Header")});
    const std::vector<VideoTag> tags{tag};
    const auto index = StackLabelRules::indexTags(tags);
    const StackItem plain = labelRulesClip(tag.id);
    const StackItem noted = labelRulesClip(tag.id, {}, false, QStringLiteral("keeper rushed out"));
    const StackItem blankNote = labelRulesClip(tag.id, {}, false, QString());
    EXPECT_EQ(StackLabelRules::searchableText(noted, StackLabelRules::sourceTag(noted, index)),
              (std::vector<QString>{"Corner Kick", "Header", "keeper rushed out"}));
    EXPECT_EQ(StackLabelRules::searchableText(blankNote, StackLabelRules::sourceTag(blankNote, index)).size(),
              2u);
    const struct {
        const char* query;
        const StackItem& item;
        bool matches;
    } cases[] = {
        {"", plain, true},
        {"corner", plain, true},
        {"cornerkick", plain, true},
        {"keeper", plain, false},
        {"keeper", noted, true},
        {"corner header", plain, false}, // the two words sit in two different labels
        {"kick corner", plain, true},
        {"hedaer", plain, true}, // a small typo in a longer word still matches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto texts = StackLabelRules::searchableText(c.item, StackLabelRules::sourceTag(c.item, index));
        EXPECT_EQ(SearchMatcher::matches(SearchMatcher::Query(c.query), texts), c.matches);
    }
}

TEST(StackLabelRulesTest, RowsTakeTheirCategoryColourElseOneNamedLikeThemElseGrey) {
    const TagCategory attack{QUuid::createUuid(), "Attack", CodableColor{1, 0, 0, 1}};
    const TagCategory defence{QUuid::createUuid(), "Defence", CodableColor{0, 0, 1, 1}};
    const std::vector<TagCategory> categories{attack, defence};
    const struct {
        const char* name;
        StackRow row;
        QColor expected;
    } cases[] = {
        {"by source category", StackRow::make("Whatever", attack.id), attack.color.toColor()},
        {"deleted source, by name", StackRow::make("Defence", QUuid::createUuid()), defence.color.toColor()},
        {"name must match exactly", StackRow::make("defence"), SystemColors::gray()},
        {"no category", StackRow::make("New Row"), SystemColors::gray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StackLabelRules::rowColor(c.row, categories), c.expected);
    }
}

TEST(StackLabelRulesTest, RowTextColourComesFromTheRowTheButtonOrTheFillsBrightness) {
    const TagCategory attack{QUuid::createUuid(), "Attack", CodableColor{1, 0, 0, 1}};
    const TagCategory bright{QUuid::createUuid(), "Bright", CodableColor{1, 1, 0.6, 1}};
    const std::vector<TagCategory> categories{attack, bright};
    const std::vector<CustomTagButton> buttons{labelRulesButton("ATTACK", Qt::green)};
    const QColor nearBlack = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
    const QColor grey = SystemColors::gray().toRgb();
    const bool greyTakesWhite = 0.299 * grey.redF() + 0.587 * grey.greenF() + 0.114 * grey.blueF() <= 0.65;
    const struct {
        const char* name;
        StackRow row;
        const std::vector<CustomTagButton>* buttons;
        QColor expected;
    } cases[] = {
        {"stored colour first", StackRow::make("Attack", attack.id, CodableColor{0, 0, 1, 1}), &buttons,
         QColor::fromRgbF(0, 0, 1, 1)},
        {"button named like the category, any case", StackRow::make("Renamed", attack.id), &buttons,
         QColor(Qt::green)},
        {"no buttons: a dark fill takes white", StackRow::make("Renamed", attack.id), nullptr, Qt::white},
        {"a bright fill takes near-black", StackRow::make("Bright", bright.id), &buttons, nearBlack},
        {"grey fill", StackRow::make("Nothing"), &buttons, greyTakesWhite ? QColor(Qt::white) : nearBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto colour = StackLabelRules::rowTextColor(c.row, categories, c.buttons);
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(colour->toRgb(), c.expected.toRgb());
    }
}

TEST(StackLabelRulesTest, FrozenTextColourComesFromTheSourceButtonElseTheCategorysButton) {
    const TagCategory passes{QUuid::createUuid(), "Passes", CodableColor{0, 1, 0, 1}};
    const std::vector<TagCategory> categories{passes};
    const CustomTagButton source = labelRulesButton("Long Pass", Qt::yellow);
    const CustomTagButton named = labelRulesButton("passes", Qt::cyan);
    const std::vector<CustomTagButton> buttons{source, named};
    const auto resolve = [&](const VideoTag& tag, const std::vector<TagCategory>* cats) {
        return StackLabelRules::resolveFrozenTextColor(tag, cats, buttons);
    };
    EXPECT_EQ(resolve(labelRulesTag({}, passes.id, source.id), &categories), source.buttonStyle.textColor);
    // The source button was deleted: the button named like the category, without letter case.
    EXPECT_EQ(resolve(labelRulesTag({}, passes.id, QUuid::createUuid()), &categories),
              named.buttonStyle.textColor);
    EXPECT_EQ(resolve(labelRulesTag({}, passes.id), nullptr), std::nullopt); // no tag store
    EXPECT_EQ(resolve(labelRulesTag({}, QUuid::createUuid()), &categories), std::nullopt);
    EXPECT_EQ(StackLabelRules::resolveFrozenTextColor(labelRulesTag({}, passes.id), &categories, {}),
              std::nullopt);
}

} // namespace
