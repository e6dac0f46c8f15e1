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
        // Each number is rounded on its own: the duration column is the tag's own length, so on the
        // 1/600 s grid it can differ by a millisecond from End − Start of the rounded times.
        const double length = tag.duration.value_or(0);
        text += TagListText::fixed3(placed.start);
        text += u',';
        text += TagListText::fixed3(placed.start + length);
        text += u',';
        text += TagListText::fixed3(length);
        text += u',';
        appendField(text, guardedCell(joinedLabels(labels)));
        text += u',';
        appendField(text, guardedCell(tag.userNotes()));
        text += u'\n';
    }
    return text;
}
