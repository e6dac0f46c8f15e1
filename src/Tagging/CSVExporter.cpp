#include "Tagging/CSVExporter.h"

#include "Tagging/ExportTimeline.h"
#include "Tagging/TagListText.h"

#include <algorithm>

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
    QString piece;
    const auto finish = [&] {
        // White space (not line breaks) is trimmed from both ends.
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && (piece[begin] == u' ' || piece[begin] == u'\t' ||
                               piece[begin].category() == QChar::Separator_Space)) {
            ++begin;
        }
        while (end > begin && (piece[end - 1] == u' ' || piece[end - 1] == u'\t' ||
                               piece[end - 1].category() == QChar::Separator_Space)) {
            --end;
        }
        if (end > begin) {
            labels << piece.mid(begin, end - begin);
        }
        piece.clear();
    };
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c == u';' && i + 1 < field.size() && field[i + 1] == u';') {
            piece += u';'; // a doubled ";" is one ";" of the label
            ++i;
        } else if (c == u';' && i + 1 < field.size() && field[i + 1] == u' ') {
            finish();
            ++i;
        } else {
            piece += c;
        }
    }
    finish();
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
        const double length = tag.duration.value_or(0);
        QStringList labels;
        for (const AssignedTagLabel& label : tag.appliedLabels) {
            labels << label.labelNameSnapshot;
        }
        appendField(text, guardedCell(tag.videoURL.fileName(QUrl::FullyDecoded)));
        text += u',';
        appendField(text, guardedCell(tag.title));
        text += u',';
        TagListText::appendFixed3(text, placed.start);
        text += u',';
        TagListText::appendFixed3(text, placed.start + length);
        text += u',';
        TagListText::appendFixed3(text, length);
        text += u',';
        appendField(text, guardedCell(joinedLabels(labels)));
        text += u',';
        appendField(text, guardedCell(tag.userNotes()));
        text += u'\n';
    }
    return text;
}
