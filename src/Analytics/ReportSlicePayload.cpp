/*
 * Converts a slice to compact JSON and back. encode() writes only the fields that are present.
 * decode() bounds the size and nesting before it parses, then reads field by field, with each list
 * or cell map held to its own limit; the first bad value throws and no partial payload is
 * returned. Both directions take the kind's text from kindText().
 */
#include "Analytics/ReportSlicePayload.h"

#include "Analytics/ReportJson.h"
#include "Analytics/ReportLimits.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

QJsonObject sliceCellJson(const ReportSlicePayload::SliceCell& cell) {
    QJsonObject object{{QStringLiteral("dimensions"), ReportJson::toJsonArray(cell.dimensions)}};
    if (cell.valueType) {
        object.insert(QStringLiteral("valueType"), cell.valueType->storedText());
    }
    return object;
}

// The path is carried along so that an error can name the place in the record. A missing value
// type stays absent, which mirrors sliceCellJson() leaving the key out.
ReportSlicePayload::SliceCell sliceCellFromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    ReportSlicePayload::SliceCell cell;
    cell.dimensions = ReportJson::boundedArray<ReportDimension>(
        reader.array(QStringLiteral("dimensions")), reader.pathOf(QStringLiteral("dimensions")),
        ReportLimits::kMaxBindingDimensions, &ReportDimension::fromJson);
    cell.valueType = ReportJson::optionalEnumeration<ReportValueType>(reader, QStringLiteral("valueType"),
                                                                      ReportValueType::fromStoredText);
    return cell;
}

// A member name of "cells": an optional sign and decimal digits, within the sheet's positions.
qint64 cellKey(const QString& text, const QString& path) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // One flag covers two failures: ok stays false when the text does not match the pattern, and
    // toLongLong() sets it false when the digits overflow qint64. The pattern is needed because
    // toLongLong() alone also accepts surrounding spaces.
    const qint64 key = decimal.match(text).hasMatch() ? text.toLongLong(&ok, 10) : 0;
    if (!ok) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: “%2” is not a cell position").arg(path, text));
    }
    // Signs pass the pattern, so the range is tested on the number: "-0" gives 0 and 10000 is
    // accepted, while "-3" and 10001 are refused.
    if (key < 0 || key > ReportLimits::kMaxSheetIndex) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: cell position %2 out of range").arg(path).arg(key));
    }
    return key;
}

std::map<qint64, ReportSlicePayload::SliceCell> cellsFromJson(const QJsonValue& value, const QString& path) {
    if (!value.isObject()) {
        throw JsonDecodeError(JsonDecodeError::wrongType, QStringLiteral("%1: expected an object").arg(path));
    }
    const QJsonObject object = value.toObject();
    // Each cell sits on one line of the other axis, so the limit for lines on an axis also bounds
    // the cells.
    if (object.size() > ReportLimits::kMaxDimensionsPerAxis) {
        throw JsonDecodeError(JsonDecodeError::tooLarge, QStringLiteral("%1: too many cells").arg(path));
    }
    std::map<qint64, ReportSlicePayload::SliceCell> cells;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString memberPath = path + u'.' + it.key();
        // Different spellings can name one position: "5", "+5" and "05" all become 5, and the
        // entry reached last is kept. The map then orders the entries by number.
        cells[cellKey(it.key(), path)] = sliceCellFromJson(it.value(), memberPath);
    }
    return cells;
}

} // namespace

QString ReportSlicePayload::kindText(Kind kind) {
    switch (kind) {
    case Kind::row:
        return QStringLiteral("row");
    case Kind::column:
        return QStringLiteral("column");
    case Kind::table:
        return QStringLiteral("table");
    // The last case leaves the switch so that the function ends in a return for every path.
    case Kind::cell:
        break;
    }
    return QStringLiteral("cell");
}

std::optional<ReportSlicePayload::Kind> ReportSlicePayload::kindFromText(const QString& text) {
    // Searches with kindText() so the two directions cannot disagree. A new kind must be added to
    // this list as well, or its text will not read back.
    for (Kind kind : {Kind::row, Kind::column, Kind::table, Kind::cell}) {
        if (text == kindText(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::vector<ReportTable> ReportSlicePayload::allTables() const {
    // A list that is present wins even when it is empty; the single table is then ignored.
    if (tables) {
        return *tables;
    }
    if (table) {
        return {*table};
    }
    return {};
}

QByteArray ReportSlicePayload::encode() const {
    QJsonObject object{{QStringLiteral("kind"), kindText(kind)}};
    if (dimension) {
        object.insert(QStringLiteral("dimension"), dimension->toJson());
    }
    if (cells) {
        QJsonObject entries;
        for (const auto& [key, cell] : *cells) {
            // JSON member names are text and QJsonObject orders them as such, with "10" before
            // "2". The numeric order returns when decode() fills the map again.
            entries.insert(QString::number(key), sliceCellJson(cell));
        }
        object.insert(QStringLiteral("cells"), entries);
    }
    if (counterpartDimensions) {
        object.insert(QStringLiteral("counterpartDimensions"),
                      ReportJson::toJsonArray(*counterpartDimensions));
    }
    if (table) {
        object.insert(QStringLiteral("table"), table->toJson());
    }
    if (tables) {
        object.insert(QStringLiteral("tables"), ReportJson::toJsonArray(*tables));
    }
    return JsonCoding::serialize(object, JsonLayout::compact);
}

ReportSlicePayload ReportSlicePayload::decode(const QByteArray& bytes) {
    // This must come first: it refuses oversized or deeply nested input before the readers below
    // walk it.
    const QJsonObject object = ReportJson::parseBoundedObject(bytes, ReportLimits::kMaxPayloadBytes);
    const JsonCoding::ObjectReader reader(object, QString());
    const auto key = [](const char* name) { return QString::fromLatin1(name); };
    ReportSlicePayload payload;
    // The kind is the one required field. The others are not checked against it, so a "row" record
    // without a "dimension" decodes, and code that uses the payload has to allow for absent
    // fields.
    payload.kind = ReportJson::enumeration<Kind>(reader, key("kind"), kindFromText);
    if (reader.has(key("dimension"))) {
        payload.dimension = ReportDimension::fromJson(reader.requiredValue(key("dimension")),
                                                      reader.pathOf(key("dimension")));
    }
    if (reader.has(key("cells"))) {
        payload.cells = cellsFromJson(reader.requiredValue(key("cells")), reader.pathOf(key("cells")));
    }
    if (const auto counterpart = reader.optionalArray(key("counterpartDimensions"))) {
        payload.counterpartDimensions = ReportJson::boundedArray<ReportDimension>(
            *counterpart, reader.pathOf(key("counterpartDimensions")), ReportLimits::kMaxDimensionsPerAxis,
            &ReportDimension::fromJson);
    }
    if (reader.has(key("table"))) {
        payload.table =
            ReportTable::fromJson(reader.requiredValue(key("table")), reader.pathOf(key("table")));
    }
    if (const auto tables = reader.optionalArray(key("tables"))) {
        payload.tables = ReportJson::boundedArray<ReportTable>(
            *tables, reader.pathOf(key("tables")), ReportLimits::kMaxTables, &ReportTable::fromJson);
    }
    return payload;
}
