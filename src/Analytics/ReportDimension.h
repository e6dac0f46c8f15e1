#pragma once

#include "Analytics/ReportValueType.h"
#include "Tagging/CodableColor.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

struct VideoTag;

// A row or column header of a report table, also held by cell bindings and by the screens' pills:
// a tag button, a label button, the total, or a name the user chose. Names are compared by canonical
// equivalence (NFC), everything else exactly.
struct ReportDimension {
    enum class Kind { tagButton, labelButton, total, custom };

    Kind kind = Kind::custom;
    QString name;
    std::optional<ReportValueType> valueType;
    // Only total and custom dimensions use it, and then it replaces the name in the identity key.
    std::optional<QUuid> id;
    std::optional<CodableColor> color;
    // Further names the dimension answers to; an absent list differs from an empty one.
    std::optional<std::vector<QString>> aliases;

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);

    // The key by which bindings, overrides, sorting and copy and paste recognise the dimension: the
    // upper-case UUID text of the id for a total or custom dimension that has one, otherwise the
    // kind's text, ":" and the name ("tagButton:Goals"). Built on every call.
    QString identityKey() const;
    // The name, then the aliases in stored order.
    std::vector<QString> allNames() const;

    // The shared total ("Total", no id); operations that place it give the copy its own id.
    static const ReportDimension& total();
    // A new custom dimension with the name unchanged and a new random id.
    static ReportDimension custom(const QString& name);

    // Whether a tag falls under the dimension: a tag button by the tag's title, a label button by the
    // names its labels had when applied; the total takes every tag, a custom dimension none.
    bool matches(const VideoTag& tag) const;

    // The object of the stored form; absent fields leave their keys out. Throws JsonEncodeError for
    // a colour component that is not a finite number.
    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static ReportDimension fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const ReportDimension& a, const ReportDimension& b);
};

size_t qHash(const ReportDimension& dimension, size_t seed = 0) noexcept;

// Canonical comparisons shared by the report model.
namespace ReportText {
// True when the two texts are canonically equivalent.
bool same(const QString& a, const QString& b);
// True when every text of `a` is the same as the text at its place in `b`.
bool sameList(const std::vector<QString>& a, const std::vector<QString>& b);
} // namespace ReportText
