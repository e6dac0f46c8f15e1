/*
 * Builds a copy of a report template in which dimensions that refer to a tag or label button also
 * answer to that button's other names. The names are first collected per button from the tags,
 * then each header and binding dimension is compared with that list and given the names it lacks.
 * The list is built once per call and stays unchanged while dimensions are widened, so the order
 * in which they are visited does not matter.
 */
#include "Analytics/ReportButtonRenames.h"

#include "Shared/TextEquality.h"

#include <QHash>

namespace ReportButtonRenames {
namespace {

struct NamedButton {
    ReportDimension::Kind kind;
    QString label;
    std::vector<QString> names; // the label first, then the former names, each once
};

bool holds(const std::vector<QString>& names, const QString& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& other) { return TextEquality::equal(other, name); });
}

void addName(std::vector<QString>& names, const QString& name) {
    if (!name.isEmpty() && !holds(names, name)) {
        names.push_back(name);
    }
}

// Gives one entry per button in the order of `buttons`, so an index means the same button in both
// lists. Every current label must be in `named` before the last loop runs, because a former name
// is checked against all of them.
std::vector<NamedButton> namedButtons(const std::vector<VideoTag>& tags,
                                      const std::vector<CustomTagButton>& buttons) {
    QHash<QUuid, std::vector<QString>> formerNames;
    // Entering every known id first lets the lookups below pass over tags and labels whose button
    // is not in `buttons`.
    for (const CustomTagButton& button : buttons) {
        formerNames.insert(button.id, {});
    }
    for (const VideoTag& tag : tags) {
        if (tag.sourceButtonId) {
            if (const auto found = formerNames.find(*tag.sourceButtonId); found != formerNames.end()) {
                addName(*found, tag.title);
            }
        }
        for (const AssignedTagLabel& label : tag.appliedLabels) {
            if (const auto found = formerNames.find(label.labelButtonId); found != formerNames.end()) {
                addName(*found, label.labelNameSnapshot);
            }
        }
    }
    std::vector<NamedButton> named;
    for (const CustomTagButton& button : buttons) {
        const ReportDimension::Kind kind = button.kind == CustomTagButtonKind::label
                                               ? ReportDimension::Kind::labelButton
                                               : ReportDimension::Kind::tagButton;
        named.push_back({kind, button.label, {button.label}});
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        for (const QString& name : formerNames.value(buttons[i].id)) {
            // If one tag button went from "Shot" to "Attempt" and another is now labelled "Shot",
            // the first keeps only "Attempt". The address test skips the button itself and needs
            // `named` not to grow in this loop.
            const bool bornByAnother = std::any_of(named.begin(), named.end(), [&](const NamedButton& other) {
                return &other != &named[i] && other.kind == named[i].kind &&
                       TextEquality::equal(other.label, name);
            });
            if (!bornByAnother) {
                addName(named[i].names, name);
            }
        }
    }
    return named;
}

void widen(ReportDimension& dimension, const std::vector<NamedButton>& buttons) {
    if (dimension.kind != ReportDimension::Kind::tagButton &&
        dimension.kind != ReportDimension::Kind::labelButton) {
        return;
    }
    // Taken before any alias is added, so a name gained from one button cannot draw in further
    // buttons.
    const std::vector<QString> own = dimension.allNames();
    // The buttons that bear one of the dimension's names; failing those, the ones that bore one.
    std::vector<const NamedButton*> named;
    for (const NamedButton& button : buttons) {
        if (button.kind == dimension.kind && holds(own, button.label)) {
            named.push_back(&button);
        }
    }
    // Former names count only when no current label fits: a header "Shot" finds the button now
    // labelled "Attempt" through its old name, then gains "Attempt" as an alias.
    if (named.empty()) {
        for (const NamedButton& button : buttons) {
            if (button.kind == dimension.kind &&
                std::any_of(button.names.begin(), button.names.end(),
                            [&](const QString& name) { return holds(own, name); })) {
                named.push_back(&button);
            }
        }
    }
    for (const NamedButton* button : named) {
        for (const QString& name : button->names) {
            // The names are read afresh each time, so a name shared by two matching buttons is
            // added once.
            if (!holds(dimension.allNames(), name)) {
                // The list is created only when there is a name to put in it; a dimension that
                // gains nothing keeps its absent list, which equality tells apart from an empty
                // one.
                if (!dimension.aliases) {
                    dimension.aliases.emplace();
                }
                dimension.aliases->push_back(name);
            }
        }
    }
}

} // namespace

ReportTemplate counting(const ReportTemplate& reportTemplate, const std::vector<VideoTag>& tags,
                        const std::vector<CustomTagButton>& buttons) {
    if (buttons.empty()) {
        return reportTemplate;
    }
    const std::vector<NamedButton> named = namedButtons(tags, buttons);
    // The label is the first entry, so more than one name means that a differing former name was
    // kept.
    const bool anyRenamed = std::any_of(named.begin(), named.end(),
                                        [](const NamedButton& button) { return button.names.size() > 1; });
    if (!anyRenamed) {
        return reportTemplate;
    }
    ReportTemplate widened = reportTemplate;
    for (ReportTable& table : widened.tables) {
        for (std::vector<ReportDimension>* axis : {&table.rows, &table.columns}) {
            for (ReportDimension& dimension : *axis) {
                widen(dimension, named);
            }
        }
        for (ReportCellBinding& binding : table.cellBindings) {
            for (ReportDimension& dimension : binding.dimensions) {
                widen(dimension, named);
            }
        }
    }
    return widened;
}

} // namespace ReportButtonRenames
