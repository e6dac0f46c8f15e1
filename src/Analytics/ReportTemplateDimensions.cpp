// The edits of one header: admitting, adding, removing, replacing, renaming, recolouring and
// re-typing it, the counterpart binding beside a cell, and aliases across the whole template.
#include "Analytics/ReportTemplate.h"

#include <algorithm>

namespace {

// Unlike an insert position, `at` must name an existing entry here: with 3 entries 0 to 2 pass,
// and 3 is refused. On an empty list every position fails.
bool positionInList(const std::vector<ReportDimension>& list, qint64 at) {
    return at >= 0 && at < qint64(list.size());
}

// A copy of the dimension to place in a table: a total gets an id of its own.
ReportDimension placedCopy(const ReportDimension& dimension) {
    ReportDimension copy = dimension;
    if (copy.kind == ReportDimension::Kind::total) {
        // Totals can stand in a table more than once without sharing an id, whatever id the passed
        // dimension carried. Other kinds keep the id they came with.
        copy.id = QUuid::createUuid();
    }
    return copy;
}

bool containsText(const std::vector<QString>& texts, const QString& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&text](const QString& held) { return ReportText::same(held, text); });
}

// Renames a tag or label header, keeping its former name as an alias; false when refused.
bool renameButtonHeader(ReportTable& table, ReportDimension& dimension, const QString& to) {
    if (to.isEmpty() || ReportText::same(dimension.name, to)) {
        return false;
    }
    // The key the header will have is built from kind and new name alone, so it can be compared
    // before anything is changed.
    const QString newKey = ReportDimension{dimension.kind, to}.identityKey();
    const auto holdsNewKey = [&newKey](const ReportDimension& held) {
        return ReportText::same(held.identityKey(), newKey);
    };
    // Both axes are searched, because cell records find their headers by key and two headers with
    // one key could not be told apart. The check comes before the first change, so a refusal
    // leaves the header as it was.
    if (std::any_of(table.rows.begin(), table.rows.end(), holdsNewKey) ||
        std::any_of(table.columns.begin(), table.columns.end(), holdsNewKey)) {
        return false;
    }
    std::vector<QString> aliases = dimension.aliases.value_or(std::vector<QString>());
    // The new name must not stay behind as an alias of itself. Renaming "A" with the alias "B" to
    // "B" first drops "B" from the list and then adds "A", which leaves a header "B" with the
    // alias "A".
    std::erase_if(aliases, [&to](const QString& alias) { return ReportText::same(alias, to); });
    if (!containsText(aliases, dimension.name)) {
        aliases.push_back(dimension.name);
    }
    // The old key has to be read before the name changes, since migrateKeys() needs it to find the
    // records that still use it.
    const QString oldKey = dimension.identityKey();
    dimension.name = to;
    dimension.aliases = aliases.empty() ? std::nullopt : std::optional(std::move(aliases));
    table.migrateKeys(oldKey, newKey);
    return true;
}

// Adds or removes `alias` on every dimension of that kind and name in the template; false when no
// dimension changed.
bool rewriteAliases(std::vector<ReportTable>& tables, ReportDimension::Kind kind, const QString& name,
                    const QString& alias, bool adding) {
    bool changed = false;
    // The aliases are edited in a copy and stored back only when something changed. Adding an
    // alias that is already held, or removing one that is not, therefore leaves both the dimension
    // and `changed` alone.
    const auto rewrite = [&](ReportDimension& dimension) {
        if (dimension.kind != kind || !ReportText::same(dimension.name, name)) {
            return;
        }
        std::vector<QString> aliases = dimension.aliases.value_or(std::vector<QString>());
        const bool held = containsText(aliases, alias);
        if (adding && !held) {
            aliases.push_back(alias);
            dimension.aliases = std::move(aliases);
            changed = true;
        } else if (!adding && held) {
            std::erase_if(aliases, [&alias](const QString& entry) { return ReportText::same(entry, alias); });
            // When the last alias goes, the field becomes std::nullopt and not an empty list, so a
            // dimension without aliases has a single form after a removal.
            dimension.aliases = aliases.empty() ? std::nullopt : std::optional(std::move(aliases));
            changed = true;
        }
    };
    for (ReportTable& table : tables) {
        std::for_each(table.rows.begin(), table.rows.end(), rewrite);
        std::for_each(table.columns.begin(), table.columns.end(), rewrite);
        // Dimensions bound to cells are copies separate from the headers, so they are rewritten
        // too; otherwise the same name would carry different aliases in different places of the
        // template.
        for (ReportCellBinding& binding : table.cellBindings) {
            std::for_each(binding.dimensions.begin(), binding.dimensions.end(), rewrite);
        }
    }
    return changed;
}

} // namespace

std::optional<ReportTemplate> ReportTemplate::addingDimension(const ReportDimension& dimension,
                                                              const QUuid& tableId, ReportAxis axis,
                                                              qint64 at) const {
    return modifying(tableId, [&](ReportTable& table) {
        if (!table.canAdmit(dimension, axis)) {
            return false;
        }
        auto& list = table.dimensions(axis);
        // An out-of-range position is moved to the nearest end and not refused: with 3 headers, -1
        // inserts at 0 and 99 inserts at 3, which appends.
        const qint64 position = std::clamp<qint64>(at, 0, qint64(list.size()));
        list.insert(list.begin() + position, placedCopy(dimension));
        return true;
    });
}

std::optional<ReportTemplate> ReportTemplate::removingDimension(const QUuid& tableId, ReportAxis axis,
                                                                qint64 at) const {
    return modifying(tableId, [&](ReportTable& table) {
        auto& list = table.dimensions(axis);
        if (!positionInList(list, at)) {
            return false;
        }
        // The key is copied before the erase, as the header that supplies it is gone afterwards.
        // pruneBindings() runs once the list is already without that header.
        const QString removedKey = list[size_t(at)].identityKey();
        list.erase(list.begin() + at);
        table.pruneBindings(removedKey);
        return true;
    });
}

std::optional<ReportTemplate> ReportTemplate::replacingDimension(const QUuid& tableId, ReportAxis axis,
                                                                 qint64 at,
                                                                 const ReportDimension& with) const {
    return modifying(tableId, [&](ReportTable& table) {
        auto& list = table.dimensions(axis);
        if (!positionInList(list, at)) {
            return false;
        }
        const QString oldKey = list[size_t(at)].identityKey();
        // A replacement with the same key is no change and is refused. canAdmit() is asked while
        // the old header is still in the list.
        if (ReportText::same(with.identityKey(), oldKey) || !table.canAdmit(with, axis)) {
            return false;
        }
        // The copy is made before the keys move, because a total receives a new id in
        // placedCopy(). The records must follow the key of the header that is really stored, so it
        // is read from `copy` and not from `with`.
        ReportDimension copy = placedCopy(with);
        table.migrateKeys(oldKey, copy.identityKey());
        list[size_t(at)] = std::move(copy);
        return true;
    });
}

std::optional<ReportTemplate> ReportTemplate::addingCustomDimension(const QUuid& tableId, ReportAxis axis,
                                                                    const QString& named) const {
    // This edit itself never refuses: the header goes to the end of the axis without asking
    // canAdmit(). The result can still be std::nullopt when the table is unknown or the grown
    // table finds no room.
    return modifying(tableId, [&](ReportTable& table) {
        table.dimensions(axis).push_back(ReportDimension::custom(named));
        return true;
    });
}

std::optional<ReportTemplate> ReportTemplate::renamingDimension(const QUuid& tableId, ReportAxis axis,
                                                                qint64 at, const QString& to) const {
    return modifying(tableId, [&](ReportTable& table) {
        auto& list = table.dimensions(axis);
        if (!positionInList(list, at)) {
            return false;
        }
        ReportDimension& dimension = list[size_t(at)];
        switch (dimension.kind) {
        case ReportDimension::Kind::total:
            // A total has no name of its own to edit, so the request is refused.
            return false;
        case ReportDimension::Kind::custom: {
            // Without an id the name is the key: the cell records follow it, or they would be orphaned.
            const QString oldKey = dimension.identityKey();
            // An empty name is accepted for a custom header, unlike for tag and label headers;
            // addingCounterpartBinding() creates such blank headers as well.
            dimension.name = to;
            table.migrateKeys(oldKey, dimension.identityKey());
            return true;
        }
        case ReportDimension::Kind::tagButton:
        case ReportDimension::Kind::labelButton:
            break;
        }
        // Only tag and label headers get here. They go through the stricter rename, which refuses
        // duplicates and keeps the former name as an alias.
        return renameButtonHeader(table, dimension, to);
    });
}

std::optional<ReportTemplate>
ReportTemplate::settingDimensionColor(const QUuid& tableId, ReportAxis axis, qint64 at,
                                      const std::optional<CodableColor>& to) const {
    return modifying(tableId, [&](ReportTable& table) {
        auto& list = table.dimensions(axis);
        if (!positionInList(list, at)) {
            return false;
        }
        // std::nullopt clears the colour. Setting the colour the header already has still counts
        // as an edit and returns a template.
        list[size_t(at)].color = to;
        return true;
    });
}

std::optional<ReportTemplate>
ReportTemplate::settingDimensionValueType(const QUuid& tableId, ReportAxis axis, qint64 at,
                                          std::optional<ReportValueType> to) const {
    return modifying(tableId, [&](ReportTable& table) {
        auto& list = table.dimensions(axis);
        if (!positionInList(list, at)) {
            return false;
        }
        // This sets the type on the header only and leaves the overrides of single cells as they
        // are.
        list[size_t(at)].valueType = to;
        return true;
    });
}

std::optional<ReportTemplate>
ReportTemplate::addingCounterpartBinding(const QUuid& tableId, std::optional<qint64> row,
                                         std::optional<qint64> column,
                                         const ReportDimension& dimension) const {
    // Exactly one of `row` and `column` must be given: both empty or both set is refused. The one
    // given names an existing header, and the other axis receives the new one.
    if (row.has_value() == column.has_value()) {
        return std::nullopt;
    }
    const ReportAxis givenAxis = row ? ReportAxis::row : ReportAxis::column;
    const qint64 given = row ? *row : *column;
    return modifying(tableId, [&](ReportTable& table) {
        if (!positionInList(table.dimensions(givenAxis), given)) {
            return false;
        }
        auto& otherList = table.dimensions(givenAxis.other());
        // A total is not bound to a cell but becomes the new header of the other axis itself,
        // provided canAdmit() allows it there.
        if (dimension.kind == ReportDimension::Kind::total) {
            if (!table.canAdmit(dimension, givenAxis.other())) {
                return false;
            }
            otherList.push_back(placedCopy(dimension));
            return true;
        }
        if (table.dimensions(givenAxis)[size_t(given)].kind == ReportDimension::Kind::total) {
            return false;
        }
        // A blank custom header is appended to make room for the binding. If the binding then
        // fails, returning false discards the whole edited copy, so the blank header does not
        // survive.
        otherList.push_back(ReportDimension::custom(QString()));
        const qint64 added = qint64(otherList.size()) - 1;
        // The new header is the last one on its axis. With row 2 given and 3 columns present, the
        // added column has index 3 and the cell is (2, 3); with column 1 given and 4 rows, the
        // cell is (4, 1).
        const qint64 cellRow = row ? given : added;
        const qint64 cellColumn = row ? added : given;
        if (!table.addBindingDimension(dimension, table.rows[size_t(cellRow)].identityKey(),
                                       table.columns[size_t(cellColumn)].identityKey())) {
            return false;
        }
        table.donateName(dimension.name, cellRow, cellColumn);
        return true;
    });
}

std::optional<ReportTemplate> ReportTemplate::addingAlias(ReportDimension::Kind kind, const QString& name,
                                                          const QString& alias) const {
    // An empty alias, or one equal to the name itself, would add nothing to the header, so neither
    // is stored.
    if (alias.isEmpty() || ReportText::same(alias, name)) {
        return std::nullopt;
    }
    // Aliases do not change the size of a table, so this edit skips modifying() and its shifting
    // of neighbours. They do add stored text, which is why fitsStoredLimits() has to accept the
    // result.
    ReportTemplate edited = *this;
    if (!rewriteAliases(edited.tables, kind, name, alias, true) || !edited.fitsStoredLimits()) {
        return std::nullopt;
    }
    return edited;
}

std::optional<ReportTemplate> ReportTemplate::removingAlias(ReportDimension::Kind kind, const QString& name,
                                                            const QString& alias) const {
    ReportTemplate edited = *this;
    // Removing only shrinks what is stored, so the limits are not asked again. An alias that no
    // matching dimension holds gives std::nullopt.
    if (!rewriteAliases(edited.tables, kind, name, alias, false)) {
        return std::nullopt;
    }
    return edited;
}
