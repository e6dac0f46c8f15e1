#include "Stack/StackLabelRules.h"

#include "Utilities/SystemColors.h"

namespace StackLabelRules {
namespace {

const TagCategory* labelRulesCategory(const std::vector<TagCategory>& categories, const QUuid& id) {
    for (const TagCategory& category : categories) {
        if (category.id == id) {
            return &category;
        }
    }
    return nullptr;
}

const CustomTagButton* labelRulesButtonNamed(const std::vector<CustomTagButton>& buttons,
                                             const QString& name) {
    for (const CustomTagButton& button : buttons) {
        if (button.label.compare(name, Qt::CaseInsensitive) == 0) {
            return &button;
        }
    }
    return nullptr;
}

} // namespace

TagIndex indexTags(const std::vector<VideoTag>& tags) {
    TagIndex index;
    index.reserve(qsizetype(tags.size()));
    for (const VideoTag& tag : tags) {
        if (!index.contains(tag.id)) {
            index.insert(tag.id, &tag); // the first of a repeated id wins
        }
    }
    return index;
}

const VideoTag* sourceTag(const StackItem& item, const TagIndex& tags) {
    const StackClip* clip = item.content.asClip();
    return clip ? tags.value(clip->sourceTagId, nullptr) : nullptr;
}

std::vector<AssignedTagLabel> effectiveLabels(const StackItem& item, const VideoTag* sourceTag) {
    if (item.labelsDetached || !item.appliedLabels.empty()) {
        return item.appliedLabels;
    }
    return sourceTag ? sourceTag->appliedLabels : std::vector<AssignedTagLabel>{};
}

std::vector<QString> searchableText(const StackItem& item, const VideoTag* sourceTag) {
    std::vector<QString> texts;
    const bool ownLabels = item.labelsDetached || !item.appliedLabels.empty();
    const std::vector<AssignedTagLabel>* labels =
        ownLabels ? &item.appliedLabels : (sourceTag ? &sourceTag->appliedLabels : nullptr);
    if (labels) {
        for (const AssignedTagLabel& label : *labels) {
            texts.push_back(label.labelNameSnapshot);
        }
    }
    if (item.note && !item.note->isEmpty()) {
        texts.push_back(*item.note);
    }
    return texts;
}

QColor rowColor(const StackRow& row, const std::vector<TagCategory>& categories) {
    if (row.sourceCategoryId) {
        if (const TagCategory* category = labelRulesCategory(categories, *row.sourceCategoryId)) {
            return category->color.toColor();
        }
    }
    for (const TagCategory& category : categories) {
        if (category.name == row.name) {
            return category.color.toColor();
        }
    }
    return SystemColors::gray();
}

std::optional<QColor> rowTextColor(const StackRow& row, const std::vector<TagCategory>& categories,
                                   const std::vector<CustomTagButton>* buttons) {
    if (row.frozenTextColor) {
        return row.frozenTextColor->toColor();
    }
    if (buttons) {
        QString lookupName = row.name;
        if (row.sourceCategoryId) {
            if (const TagCategory* category = labelRulesCategory(categories, *row.sourceCategoryId)) {
                lookupName = category->name;
            }
        }
        if (const CustomTagButton* button = labelRulesButtonNamed(*buttons, lookupName)) {
            return button->buttonStyle.textColor.toColor();
        }
    }
    const QColor fill = rowColor(row, categories).toRgb();
    if (!fill.isValid()) {
        return std::nullopt;
    }
    const double brightness = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF();
    return brightness <= 0.65 ? QColor(Qt::white) : QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f);
}

std::optional<CodableColor> resolveFrozenTextColor(const VideoTag& tag,
                                                   const std::vector<TagCategory>* categories,
                                                   const std::vector<CustomTagButton>& buttons) {
    if (tag.sourceButtonId) {
        for (const CustomTagButton& button : buttons) {
            if (button.id == *tag.sourceButtonId) {
                return button.buttonStyle.textColor;
            }
        }
    }
    if (categories) {
        if (const TagCategory* category = labelRulesCategory(*categories, tag.categoryId)) {
            if (const CustomTagButton* button = labelRulesButtonNamed(buttons, category->name)) {
                return button->buttonStyle.textColor;
            }
        }
    }
    return std::nullopt;
}

} // namespace StackLabelRules
