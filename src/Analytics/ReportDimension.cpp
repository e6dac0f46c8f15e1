/*
 * Decides which tags a dimension takes in, and gives dimensions their identity key, JSON form,
 * equality and hash. Matching compares a tag's title or its label names with the dimension's name
 * and aliases. The word from kindText is shared by the JSON, the identity key and the hash, so
 * changing one would cut existing reports off from their stored kinds and keys. Equality and hash
 * cover the same fields and must be changed together.
 */
#include "Analytics/ReportDimension.h"

#include "Analytics/ReportJson.h"
#include "Analytics/ReportLimits.h"
#include "Shared/TextEquality.h"
#include "Tagging/VideoTag.h"

#include <QJsonArray>

#include <algorithm>

namespace ReportText {

bool same(const QString& a, const QString& b) {
    return TextEquality::equal(a, b);
}

// Passing both end positions makes lists of different lengths unequal instead of reading past the
// shorter one; order counts.
bool sameList(const std::vector<QString>& a, const std::vector<QString>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

} // namespace ReportText

namespace {

bool answersTo(const ReportDimension& dimension, const QString& text) {
    if (ReportText::same(dimension.name, text)) {
        return true;
    }
    if (dimension.aliases) {
        for (const QString& alias : *dimension.aliases) {
            if (ReportText::same(alias, text)) {
                return true;
            }
        }
    }
    return false;
}

// A negative zero hashes like a positive one, as the two compare equal.
size_t hashComponent(double component, size_t seed) {
    // In the default rounding mode -0.0 + 0.0 gives +0.0, and other numbers pass through
    // unchanged.
    return qHash(component + 0.0, seed);
}

} // namespace

QString ReportDimension::kindText(Kind kind) {
    switch (kind) {
    case Kind::tagButton:
        return QStringLiteral("tagButton");
    case Kind::labelButton:
        return QStringLiteral("labelButton");
    case Kind::total:
        return QStringLiteral("total");
    case Kind::custom:
        break;
    }
    return QStringLiteral("custom");
}

// Tries each kind against kindText, so the words are spelled in one place; a new kind must also be
// added to this list to be readable. Unknown text gives no value.
std::optional<ReportDimension::Kind> ReportDimension::kindFromText(const QString& text) {
    for (Kind kind : {Kind::tagButton, Kind::labelButton, Kind::total, Kind::custom}) {
        if (text == kindText(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// Cell bindings and value overrides refer to headers by this key. With an id, a total or custom
// header keeps its key when renamed; otherwise the key follows the name, as in "tagButton:Pass".
// The kind in front keeps a label button "Pass" apart from a tag button "Pass".
QString ReportDimension::identityKey() const {
    if (id && (kind == Kind::total || kind == Kind::custom)) {
        return JsonCoding::uuidString(*id);
    }
    return kindText(kind) + u':' + name;
}

std::vector<QString> ReportDimension::allNames() const {
    std::vector<QString> names{name};
    if (aliases) {
        names.insert(names.end(), aliases->begin(), aliases->end());
    }
    return names;
}

// The shared total carries no id, so its key is "total:Total".
const ReportDimension& ReportDimension::total() {
    static const ReportDimension shared{Kind::total, QStringLiteral("Total")};
    return shared;
}

// The fresh id gives two custom dimensions of the same name different keys and makes them unequal.
ReportDimension ReportDimension::custom(const QString& name) {
    ReportDimension dimension{Kind::custom, name};
    dimension.id = QUuid::createUuid();
    return dimension;
}

// Judges the tag by this dimension alone. One fitting label is enough for a label button, a total
// takes every tag, and a custom dimension takes none.
bool ReportDimension::matches(const VideoTag& tag) const {
    switch (kind) {
    case Kind::tagButton:
        return answersTo(*this, tag.title);
    case Kind::labelButton:
        return std::any_of(
            tag.appliedLabels.begin(), tag.appliedLabels.end(),
            [this](const AssignedTagLabel& label) { return answersTo(*this, label.labelNameSnapshot); });
    case Kind::total:
        return true;
    case Kind::custom:
        break;
    }
    return false;
}

// Optional fields are written only when set, so an absent alias list and an empty one remain
// distinct in the JSON.
QJsonObject ReportDimension::toJson() const {
    QJsonObject object{{QStringLiteral("kind"), kindText(kind)}, {QStringLiteral("name"), name}};
    if (valueType) {
        object.insert(QStringLiteral("valueType"), valueType->storedText());
    }
    if (id) {
        object.insert(QStringLiteral("id"), JsonCoding::uuidString(*id));
    }
    if (color) {
        object.insert(QStringLiteral("color"), color->toJson());
    }
    if (aliases) {
        object.insert(QStringLiteral("aliases"),
                      QJsonArray::fromStringList(QStringList(aliases->begin(), aliases->end())));
    }
    return object;
}

ReportDimension ReportDimension::fromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    ReportDimension dimension;
    dimension.kind = ReportJson::enumeration<Kind>(reader, QStringLiteral("kind"), kindFromText);
    dimension.name = reader.string(QStringLiteral("name"));
    dimension.valueType = ReportJson::optionalEnumeration<ReportValueType>(
        reader, QStringLiteral("valueType"), ReportValueType::fromStoredText);
    dimension.id = reader.optionalUuid(QStringLiteral("id"));
    // The colour is decoded only when its key is there; without it the field stays unset, like the
    // other optional fields.
    if (reader.has(QStringLiteral("color"))) {
        dimension.color = CodableColor::fromJson(reader.requiredValue(QStringLiteral("color")),
                                                 reader.pathOf(QStringLiteral("color")));
    }
    if (const auto aliases = reader.optionalArray(QStringLiteral("aliases"))) {
        dimension.aliases = ReportJson::stringArray(*aliases, reader.pathOf(QStringLiteral("aliases")),
                                                    ReportLimits::kMaxAliases);
    }
    return dimension;
}

// The presence of aliases is compared before their content, so the last clause dereferences both
// lists only when both exist. An absent list differs from an empty one.
bool operator==(const ReportDimension& a, const ReportDimension& b) {
    return a.kind == b.kind && ReportText::same(a.name, b.name) && a.valueType == b.valueType &&
           a.id == b.id && a.color == b.color && a.aliases.has_value() == b.aliases.has_value() &&
           (!a.aliases || ReportText::sameList(*a.aliases, *b.aliases));
}

// Equal dimensions must hash alike, so names and aliases go in by their canonical form, in line
// with the TextEquality comparison in operator==. A field hashed here but ignored there would
// break lookups in hash containers.
size_t qHash(const ReportDimension& dimension, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, ReportDimension::kindText(dimension.kind));
    seed = combine(seed, TextEquality::canonical(dimension.name));
    // Each optional field hashes a presence flag first, so an absent field differs from every value.
    seed = combine(seed, dimension.valueType.has_value());
    if (dimension.valueType) {
        seed = combine(seed, dimension.valueType->storedText());
    }
    seed = combine(seed, dimension.id.has_value());
    if (dimension.id) {
        seed = combine(seed, *dimension.id);
    }
    seed = combine(seed, dimension.color.has_value());
    if (dimension.color) {
        for (double component :
             {dimension.color->red, dimension.color->green, dimension.color->blue, dimension.color->alpha}) {
            seed = hashComponent(component, seed);
        }
    }
    seed = combine(seed, dimension.aliases.has_value());
    if (dimension.aliases) {
        // The length goes in before the entries, and the entries follow in list order, as equality
        // also depends on both.
        seed = combine(seed, dimension.aliases->size());
        for (const QString& alias : *dimension.aliases) {
            seed = combine(seed, TextEquality::canonical(alias));
        }
    }
    return seed;
}
