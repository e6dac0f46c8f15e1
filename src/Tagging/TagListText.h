#pragma once

#include "Tagging/TagExportData.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class ZentuError;

// Locale-free numbers and small text rules shared by the tag-list readers and writers. Times in
// tag lists are written and read with the C conventions whatever the user's locale.
namespace TagListText {

// The largest time, in seconds, a tag list may give: some 115 days, far beyond any video. Larger
// times are taken as damage rather than placed somewhere on the timeline.
constexpr double kMaxSeconds = 1e7;

// No project keeps more tags than this (TagExportData::kMaxTags); a tag list with more instances is
// refused as it is read, before its tags are made.
constexpr qsizetype kMaxInstances = TagExportData::kMaxTags;
// The error of a list over kMaxInstances ("ForeignTagImporter" code 3).
ZentuError tooManyInstancesError();

// An element with more attributes than this is taken as damage: our formats use a handful, and
// the XML parser checks each attribute against the others of its element.
constexpr int kMaxXmlAttributes = 64;
// True when some start tag of the XML text (outside comments, CDATA sections and processing
// instructions) has more than kMaxXmlAttributes attributes. One pass over the bytes.
bool hasElementWithTooManyAttributes(QByteArrayView xml);

// Our XML files declare no entities; this bounds what a hostile document could make a reader expand.
constexpr int kXmlEntityExpansionLimit = 1024;

// True for every character a reader may take for the end of a line: line feed, vertical tab, form
// feed, carriage return, next line, line separator and paragraph separator.
bool isLineBreak(QChar c);

// The whole text as a C-locale floating-point number: an optional sign, digits with an optional
// fraction after a full stop and an optional exponent, or a hexadecimal form ("0x1p3"). Empty text,
// leading white space, anything left over, and infinite or not-a-number values give none.
std::optional<double> parseNumber(QStringView text);
// parseNumber() within ±kMaxSeconds.
std::optional<double> parseSeconds(QStringView text);
// An optional "+" or "-" followed by decimal digits only, within the signed 64-bit range.
std::optional<qint64> parseInteger(QStringView text);

// `value` in fixed notation with exactly three decimals and a full stop ("%.3f" in the C locale).
void appendFixed3(QString& text, double value);
void appendFixed3(QByteArray& text, double value);
QString fixed3(double value);

// A name fit for a log line: control characters (line breaks included) shown as "\u{…}" escapes.
QString escapedForLog(const QString& text);

} // namespace TagListText
