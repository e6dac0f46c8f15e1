#include "Tagging/TagCSVImporter.h"

#include "Tagging/CSVExporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagListText.h"

#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
int utf8SequenceLength(QByteArrayView bytes, qsizetype i) {
    const uchar lead = uchar(bytes[i]);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    char32_t scalar = 0;
    char32_t smallest = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2, scalar = lead & 0x1f, smallest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, scalar = lead & 0x0f, smallest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, scalar = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const uchar next = uchar(bytes[i + k]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        scalar = (scalar << 6) | (next & 0x3f);
    }
    if (scalar < smallest || scalar > 0x10ffff || (scalar >= 0xd800 && scalar <= 0xdfff)) {
        return 0;
    }
    return length;
}

// The text of the file, and where in it stand characters whose bytes were not text in the file's
// encoding (each became U+FFFD), in increasing order.
struct DecodedCsv {
    QString text;
    std::vector<qsizetype> notText;
};

// UTF-8 (a byte-order mark is dropped), or UTF-16 with its byte-order mark. A file that is not valid
// UTF-8 is UTF-8 with damaged bytes when it holds any multi-byte sequence; one without any is in a
// single-byte encoding and read as Latin-1.
DecodedCsv decodedText(QByteArrayView bytes) {
    DecodedCsv decoded;
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder utf16(bytes.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
        decoded.text = utf16.decode(bytes.sliced(2));
        return decoded;
    }
    if (bytes.startsWith("\xef\xbb\xbf")) {
        bytes = bytes.sliced(3);
    }
    if (bytes.isValidUtf8()) {
        decoded.text = QString::fromUtf8(bytes);
        return decoded;
    }
    std::vector<qsizetype> bad; // byte offsets of the bytes that start no valid sequence
    bool multiByte = false;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            bad.push_back(i);
            ++i;
        } else {
            multiByte = multiByte || length > 1;
            i += length;
        }
    }
    if (!multiByte) {
        decoded.text = QString::fromLatin1(bytes);
        return decoded;
    }
    decoded.text.reserve(bytes.size());
    qsizetype runStart = 0;
    for (const qsizetype at : bad) {
        decoded.text += QString::fromUtf8(bytes.sliced(runStart, at - runStart));
        decoded.notText.push_back(decoded.text.size());
        decoded.text += QChar(QChar::ReplacementCharacter);
        runStart = at + 1;
    }
    decoded.text += QString::fromUtf8(bytes.sliced(runStart));
    return decoded;
}

QChar delimiterOf(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && !TagListText::isLineBreak(text[end])) {
        ++end;
    }
    return QStringView(text).first(end).contains(u';') ? QChar(u';') : QChar(u',');
}

bool fieldsEqualIgnoringCase(const QStringList& record, const QStringList& names) {
    if (record.size() < names.size()) {
        return false;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (record[i].compare(names[i], Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

bool isOtherVendorHeader(const QStringList& header) {
    static const QStringList names = {QStringLiteral("Name"), QStringLiteral("Position"),
                                      QStringLiteral("Duration")};
    return fieldsEqualIgnoringCase(header, names);
}

bool isOwnHeader(const QStringList& header) {
    static const QStringList names = CSVExporter::header().split(u',');
    return fieldsEqualIgnoringCase(header, names);
}

std::optional<double> millisecondsAsSeconds(const QString& field) {
    const std::optional<double> value = TagListText::parseNumber(field);
    if (!value || std::fabs(*value) > TagListText::kMaxSeconds * 1000) {
        return std::nullopt;
    }
    return *value / 1000;
}

std::optional<ForeignInstance> otherVendorInstance(const QStringList& header, const QStringList& row) {
    if (row.size() < 3) {
        return std::nullopt;
    }
    const std::optional<double> position = millisecondsAsSeconds(row[1]);
    const std::optional<double> duration = millisecondsAsSeconds(row[2]);
    if (!position || !duration) {
        return std::nullopt;
    }
    const QString name = ForeignTagImporter::strippingCounterSuffix(row[0]);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    QStringList labels;
    QSet<QString> seen;
    const qsizetype width = std::min(header.size(), row.size());
    for (qsizetype column = 3; column < width; ++column) {
        const QString cell = row[column].trimmed();
        if (cell.isEmpty() || cell.compare(name, Qt::CaseInsensitive) == 0 || seen.contains(cell)) {
            continue;
        }
        seen.insert(cell);
        labels << cell;
    }
    const double length = std::max(*duration, 0.0);
    return ForeignInstance{*position, *position + length, name, labels, {}};
}

std::optional<ForeignInstance> ownInstance(const QStringList& row) {
    if (row.size() < 5) {
        return std::nullopt;
    }
    const std::optional<double> start = TagListText::parseSeconds(row[2]);
    const std::optional<double> end = TagListText::parseSeconds(row[3]);
    if (!start || !end) {
        return std::nullopt;
    }
    const QString code = CSVExporter::unguardedCell(row[1].trimmed());
    if (code.isEmpty()) {
        return std::nullopt;
    }
    const QStringList labels =
        row.size() > 5 ? CSVExporter::splitLabels(CSVExporter::unguardedCell(row[5])) : QStringList();
    const QString notes = row.size() > 6 ? CSVExporter::unguardedCell(row[6].trimmed()) : QString();
    // The source file is not read: the times are on the export timeline, which the import places
    // on the project's videos as it does the times of any other list.
    return ForeignInstance{*start, std::max(*end, *start), code, labels, notes};
}

QString ownLayoutDescription() {
    return QStringLiteral("Read the columns Row, Start (s), End (s), Labels and Notes; times in seconds from "
                          "the start of the project's timeline.");
}

// The other vendor's layout gives its times in milliseconds: say so, since a hand-written list in
// seconds would otherwise make tags a thousand times too short without a word.
QString otherVendorDescription(const QStringList& header) {
    QString text = QStringLiteral("Read the columns %1, %2 and %3 as name, start and length; times in "
                                  "milliseconds (1:05 is written 65000).")
                       .arg(header.value(0), header.value(1), header.value(2));
    if (header.size() > 3) {
        text += header.size() == 4
                    ? QStringLiteral(" The column %1 gives labels.").arg(header[3])
                    : QStringLiteral(" The %1 columns after them give labels.").arg(header.size() - 3);
    }
    return text;
}

} // namespace

TagExportData TagCSVImporter::parseTagData(const QString& path) {
    return parse(TagListFile::read(path));
}

TagExportData TagCSVImporter::parse(const QByteArray& bytes, TagListReadControl* control) {
    const DecodedCsv decoded = decodedText(bytes);
    enum class Layout { unknown, otherVendor, own };
    Layout layout = Layout::unknown;
    QStringList header;
    qsizetype recordCount = 0;
    int rowsNotText = 0;
    int rowsNotRead = 0;
    auto notText = decoded.notText.begin();
    std::vector<ForeignInstance> instances;
    // Cutting the text takes about as long as making the tags from what it gives.
    std::optional<TagListReadControl::Part> cutting(std::in_place, control, 0.0, 0.5);
    forEachRecord(decoded.text, delimiterOf(decoded.text), control,
                  [&](const QStringList& record, qsizetype begin, qsizetype end) {
                      if (++recordCount == 1) {
                          header = record;
                          layout = isOtherVendorHeader(header) ? Layout::otherVendor
                                   : isOwnHeader(header)       ? Layout::own
                                                               : Layout::unknown;
                          return;
                      }
                      if (layout == Layout::unknown) {
                          throw ForeignTagImporter::importError(
                              QStringLiteral("Unrecognized CSV layout — the file doesn’t match a tag-list "
                                             "format Zentu can read."));
                      }
                      while (notText != decoded.notText.end() && *notText < begin) {
                          ++notText;
                      }
                      if (notText != decoded.notText.end() && *notText < end) {
                          ++rowsNotText;
                          return;
                      }
                      std::optional<ForeignInstance> instance =
                          layout == Layout::own ? ownInstance(record) : otherVendorInstance(header, record);
                      if (!instance) {
                          ++rowsNotRead;
                          return;
                      }
                      if (qsizetype(instances.size()) >= TagListText::kMaxInstances) {
                          throw TagListText::tooManyInstancesError();
                      }
                      instances.push_back(std::move(*instance));
                  });
    if (instances.empty()) {
        throw ForeignTagImporter::importError(QStringLiteral("The CSV contains no tag rows."));
    }
    if (control) {
        control->rowsNotText = rowsNotText;
        control->rowsNotRead = rowsNotRead;
        control->howRead = layout == Layout::own ? ownLayoutDescription() : otherVendorDescription(header);
    }
    cutting.reset();
    const TagListReadControl::Part making(control, 0.5, 1.0);
    return ForeignTagImporter::exportData(instances, {}, control);
}

std::vector<QStringList> TagCSVImporter::parseRecords(const QString& text, QChar delimiter) {
    std::vector<QStringList> records;
    forEachRecord(text, delimiter, nullptr,
                  [&](const QStringList& record, qsizetype, qsizetype) { records.push_back(record); });
    return records;
}

void TagCSVImporter::forEachRecord(const QString& text, QChar delimiter, TagListReadControl* control,
                                   const RecordHandler& handle) {
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool fieldBegun = false;
    // Made on the first character that is not ASCII: it works out the boundaries of the whole text
    // when it is made, which a text of ASCII only never needs.
    std::optional<QTextBoundaryFinder> clusters;
    // The end of the user-perceived character that starts at `at`. Between two ASCII characters
    // there is always a boundary except inside a carriage return and line feed, so the boundary
    // finder is asked only where other characters are involved.
    const qsizetype size = text.size();
    const auto clusterEnd = [&](qsizetype at) -> qsizetype {
        if (at >= size) {
            return -1;
        }
        const char16_t c = text[at].unicode();
        if (c < 0x80 && (at + 1 == size || text[at + 1].unicode() < 0x80)) {
            return (c == u'\r' && at + 1 < size && text[at + 1] == u'\n') ? at + 2 : at + 1;
        }
        if (!clusters) {
            clusters.emplace(QTextBoundaryFinder::Grapheme, text);
        }
        clusters->setPosition(at);
        return clusters->toNextBoundary();
    };
    // The characters of the field are appended in runs: `runBegin` is where the run of characters
    // taken into the field and not yet appended begins (-1: none). A run ends at every character
    // that is not taken (a quote, a delimiter, a line end).
    qsizetype runBegin = -1;
    const auto take = [&](qsizetype at) {
        if (runBegin < 0) {
            runBegin = at;
        }
    };
    const auto flush = [&](qsizetype end) {
        if (runBegin >= 0) {
            field.append(QStringView(text).sliced(runBegin, end - runBegin));
            runBegin = -1;
        }
    };
    constexpr qsizetype kProgressStep = 1 << 16;
    qsizetype nextProgress = 0;
    qsizetype recordBegin = 0;
    const auto finishRecord = [&](qsizetype end) {
        if (!fields.isEmpty() || !field.isEmpty()) {
            fields << field;
            handle(fields, recordBegin, end);
        }
        fields.clear();
        field.clear();
        fieldBegun = false;
    };
    qsizetype start = 0;
    qsizetype next = clusterEnd(0);
    while (next > start) {
        if (start >= nextProgress) {
            TagListReadControl::advance(control, start, size);
            nextProgress = start + kProgressStep;
        }
        const qsizetype begin = start;
        const QStringView c = QStringView(text).sliced(start, next - start);
        const bool single = c.size() == 1;
        const bool isQuote = single && c[0] == u'"';
        start = next;
        next = clusterEnd(start);
        if (inQuotes) {
            if (!isQuote) {
                take(begin);
            } else if (next > start && next - start == 1 && text[start] == u'"') {
                // A doubled quote inside quotes: the first stays in the field, the second is skipped.
                take(begin);
                flush(start);
                start = next;
                next = clusterEnd(start);
            } else {
                flush(begin);
                inQuotes = false; // the closing quote, or the last character of the text
            }
            continue;
        }
        if (isQuote && runBegin < 0 && field.isEmpty() && !fieldBegun) {
            inQuotes = true;
            fieldBegun = true;
        } else if (single && c[0] == delimiter) {
            flush(begin);
            fields << field;
            field.clear();
            fieldBegun = false;
        } else if (TagListText::isLineBreak(c[0])) {
            flush(begin);
            finishRecord(start);
            recordBegin = start;
        } else {
            take(begin);
            fieldBegun = true;
        }
    }
    flush(size);
    finishRecord(size);
    TagListReadControl::advance(control, size, size);
}
