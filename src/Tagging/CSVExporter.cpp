#include "Tagging/CSVExporter.h"

#include "Tagging/ExportTimeline.h"
#include "Tagging/TagListText.h"

#include <algorithm>
#include <optional>

namespace {

bool isFormulaStart(QChar c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t';
}

// True when the text, after any leading apostrophes, starts like a formula.
bool looksLikeFormula(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'') {
        ++i;
    }
    return i < text.size() && isFormulaStart(text[i]);
}

// A comma, a quote or any character a reader takes for a line end (not only line feed and carriage
// return) puts the field in quotes, so that it reads back as one field.
bool needsQuotes(const QString& field) {
    return std::any_of(field.begin(), field.end(),
                       [](QChar c) { return c == u',' || c == u'"' || TagListText::isLineBreak(c); });
}

void appendField(QString& line, const QString& field) {
    if (!needsQuotes(field)) {
        line += field;
        return;
    }
    line += u'"';
    for (const QChar c : field) {
        if (c == u'"') {
            line += u'"';
        }
        line += c;
    }
    line += u'"';
}

// A "%.3f" text as a whole number of milliseconds (exact: the text has three decimals); none beyond
// the 64-bit range.
std::optional<qint64> millisecondsOf(const QString& fixed) {
    const bool negative = fixed.startsWith(u'-');
    const QString digits = QString(fixed).remove(u'.').remove(u'-');
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok);
    if (!ok || magnitude > (qint64(1) << 53)) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

// end − start, both "%.3f" texts, as a "%.3f" text; `length` rounded on its own for times too large
// to count in milliseconds.
QString millisecondDifference(const QString& end, const QString& start, double length) {
    const std::optional<qint64> endMs = millisecondsOf(end);
    const std::optional<qint64> startMs = millisecondsOf(start);
    if (!endMs || !startMs) {
        return TagListText::fixed3(length);
    }
    const qint64 difference = *endMs - *startMs;
    const qint64 magnitude = difference < 0 ? -difference : difference;
    return QStringLiteral("%1%2.%3")
        .arg(difference < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 1000)
        .arg(magnitude % 1000, 3, 10, QChar(u'0'));
}

} // namespace

const QString& CSVExporter::header() {
    static const QString text = QStringLiteral("Source File,Row,Start (s),End (s),Duration (s),Labels,Notes");
    return text;
}

QString CSVExporter::guardedCell(const QString& text) {
    return looksLikeFormula(text) ? QStringLiteral("'") + text : text;
}

QString CSVExporter::unguardedCell(const QString& text) {
    return text.startsWith(u'\'') && looksLikeFormula(text) ? text.mid(1) : text;
}

QString CSVExporter::joinedLabels(const QStringList& labels) {
    QString joined;
    for (const QString& label : labels) {
        if (label.isEmpty()) {
            continue;
        }
        if (!joined.isEmpty()) {
            joined += QStringLiteral("; ");
        }
        QString doubled = label;
        joined += doubled.replace(u';', QStringLiteral(";;"));
    }
    return joined;
}

QStringList CSVExporter::splitLabels(const QString& field) {
    QStringList labels;
    const QStringView text(field);
    const qsizetype size = text.size();
    // The label being read: `piece` holds what came before a doubled ";" in it, `runBegin` is where
    // the characters not yet appended to it begin.
    QString piece;
    qsizetype runBegin = 0;
    const auto isSpace = [](QChar c) {
        return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
    };
    const auto finish = [&](qsizetype end) {
        QStringView label = text.sliced(runBegin, end - runBegin);
        if (!piece.isEmpty()) {
            piece += label;
            label = piece;
        }
        // White space (not line breaks) is trimmed from both ends.
        while (!label.isEmpty() && isSpace(label.front())) {
            label = label.sliced(1);
        }
        while (!label.isEmpty() && isSpace(label.back())) {
            label.chop(1);
        }
        if (!label.isEmpty()) {
            labels << label.toString();
        }
        piece.clear();
    };
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (text[i] != u';') {
            continue;
        }
        if (text[i + 1] == u';') {
            piece += text.sliced(runBegin, i + 1 - runBegin); // a doubled ";" is one ";" of the label
            runBegin = i + 2;
            ++i;
        } else if (text[i + 1] == u' ') {
            finish(i);
            runBegin = i + 2;
            ++i;
        }
    }
    finish(size);
    return labels;
}

QString CSVExporter::generateCSV(const std::vector<VideoTag>& tags,
                                 const std::optional<SourceGroup>& sourceGroup) {
    QString text;
    text.reserve(qsizetype(64 + tags.size() * 80));
    text += header();
    text += u'\n';
    for (const ExportTimeline::Placed& placed : ExportTimeline::sortedByStart(tags, sourceGroup)) {
        const VideoTag& tag = *placed.tag;
        QStringList labels;
        for (const AssignedTagLabel& label : tag.appliedLabels) {
            labels << label.labelNameSnapshot;
        }
        appendField(text, guardedCell(tag.videoURL.fileName(QUrl::FullyDecoded)));
        text += u',';
        appendField(text, guardedCell(tag.title));
        text += u',';
        // Start and end are each rounded to the millisecond; the duration is the difference of those
        // two written values, so that End − Start = Duration holds in every row (rounded on its own,
        // the length could differ from it by a millisecond).
        const double length = tag.duration.value_or(0);
        const QString start = TagListText::fixed3(placed.start);
        const QString end = TagListText::fixed3(placed.start + length);
        text += start;
        text += u',';
        text += end;
        text += u',';
        text += millisecondDifference(end, start, length);
        text += u',';
        appendField(text, guardedCell(joinedLabels(labels)));
        text += u',';
        appendField(text, guardedCell(tag.userNotes()));
        text += u'\n';
    }
    return text;
}
