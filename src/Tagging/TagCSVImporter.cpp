#include "Tagging/TagCSVImporter.h"

#include "Tagging/CSVExporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagListText.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString decodedText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    } else if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    return text;
}

QChar delimiterOf(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && !isLineBreak(text[end])) {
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

std::vector<ForeignInstance> parseOtherVendorRows(const QStringList& header,
                                                  const std::vector<QStringList>& rows) {
    std::vector<ForeignInstance> instances;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.size() < 3) {
            continue;
        }
        const std::optional<double> position = millisecondsAsSeconds(row[1]);
        const std::optional<double> duration = millisecondsAsSeconds(row[2]);
        if (!position || !duration) {
            continue;
        }
        const QString name = ForeignTagImporter::strippingCounterSuffix(row[0]);
        if (name.isEmpty()) {
            continue;
        }
        QStringList labels;
        const qsizetype width = std::min(header.size(), row.size());
        for (qsizetype column = 3; column < width; ++column) {
            const QString cell = row[column].trimmed();
            if (cell.isEmpty() || cell.compare(name, Qt::CaseInsensitive) == 0 || labels.contains(cell)) {
                continue;
            }
            labels << cell;
        }
        const double length = std::max(*duration, 0.0);
        instances.push_back({*position, *position + length, name, labels, {}});
    }
    return instances;
}

std::vector<ForeignInstance> parseOwnRows(const std::vector<QStringList>& rows) {
    std::vector<ForeignInstance> instances;
    for (size_t r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.size() < 5) {
            continue;
        }
        const std::optional<double> start = TagListText::parseSeconds(row[2]);
        const std::optional<double> end = TagListText::parseSeconds(row[3]);
        if (!start || !end) {
            continue;
        }
        const QString code = CSVExporter::unguardedCell(row[1].trimmed());
        if (code.isEmpty()) {
            continue;
        }
        const QStringList labels =
            row.size() > 5 ? CSVExporter::splitLabels(CSVExporter::unguardedCell(row[5])) : QStringList();
        const QString notes = row.size() > 6 ? CSVExporter::unguardedCell(row[6].trimmed()) : QString();
        instances.push_back({*start, std::max(*end, *start), code, labels, notes});
    }
    return instances;
}

} // namespace

TagExportData TagCSVImporter::parseTagData(const QString& path) {
    return parse(TagListFile::read(path));
}

TagExportData TagCSVImporter::parse(const QByteArray& bytes) {
    const QString text = decodedText(bytes);
    const std::vector<QStringList> records = parseRecords(text, delimiterOf(text));
    if (records.size() < 2) {
        throw ForeignTagImporter::importError(QStringLiteral("The CSV contains no tag rows."));
    }
    std::vector<ForeignInstance> instances;
    if (isOtherVendorHeader(records.front())) {
        instances = parseOtherVendorRows(records.front(), records);
    } else if (isOwnHeader(records.front())) {
        instances = parseOwnRows(records);
    } else {
        throw ForeignTagImporter::importError(QStringLiteral(
            "Unrecognized CSV layout — the file doesn’t match a tag-list format Zentu can read."));
    }
    if (instances.empty()) {
        throw ForeignTagImporter::importError(QStringLiteral("The CSV contains no tag rows."));
    }
    return ForeignTagImporter::exportData(instances, {});
}

std::vector<QStringList> TagCSVImporter::parseRecords(const QString& text, QChar delimiter) {
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool fieldBegun = false;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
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
        clusters.setPosition(at);
        return clusters.toNextBoundary();
    };
    qsizetype start = 0;
    qsizetype next = clusterEnd(0);
    while (next > start) {
        const QStringView c = QStringView(text).sliced(start, next - start);
        const bool single = c.size() == 1;
        const bool isQuote = single && c[0] == u'"';
        start = next;
        next = clusterEnd(start);
        if (inQuotes) {
            if (!isQuote) {
                field += c;
            } else if (next > start && next - start == 1 && text[start] == u'"') {
                field += u'"'; // a doubled quote inside quotes
                start = next;
                next = clusterEnd(start);
            } else {
                inQuotes = false; // the closing quote, or the last character of the text
            }
            continue;
        }
        if (isQuote && field.isEmpty() && !fieldBegun) {
            inQuotes = true;
            fieldBegun = true;
        } else if (single && c[0] == delimiter) {
            fields << field;
            field.clear();
            fieldBegun = false;
        } else if (isLineBreak(c[0])) {
            if (!fields.isEmpty() || !field.isEmpty()) {
                fields << field;
                records.push_back(fields);
            }
            fields.clear();
            field.clear();
            fieldBegun = false;
        } else {
            field += c;
            fieldBegun = true;
        }
    }
    if (!fields.isEmpty() || !field.isEmpty()) {
        fields << field;
        records.push_back(fields);
    }
    return records;
}
