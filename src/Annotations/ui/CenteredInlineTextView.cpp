#include "Annotations/ui/CenteredInlineTextView.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <cmath>

CenteredInlineTextView::CenteredInlineTextView(QWidget* parent)
    : QTextEdit(parent) {
    setAcceptRichText(false);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::NoWrap);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    centreText();
}

double CenteredInlineTextView::lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

double CenteredInlineTextView::textContainerOriginY() const {
    return std::max((height() - lineHeight(font())) * 0.5, 0.0);
}

QString CenteredInlineTextView::singleLine(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QChar::LineSeparator, QLatin1Char(' '));
    result.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    return result;
}

void CenteredInlineTextView::centreText() {
    setViewportMargins(0, static_cast<int>(std::lround(textContainerOriginY())), 0, 0);
}

bool CenteredInlineTextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Return and Escape end the edit here; no shortcut of the window may take them first.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void CenteredInlineTextView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (onCommit) {
            onCommit();
        }
        return;
    case Qt::Key_Escape:
        event->accept();
        if (onCancel) {
            onCancel();
        }
        return;
    default:
        QTextEdit::keyPressEvent(event);
    }
}

void CenteredInlineTextView::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        return;
    }
    // Through the cursor, so the insertion is undoable in the field and takes the typing format.
    textCursor().insertText(singleLine(source->text()));
    ensureCursorVisible();
}

void CenteredInlineTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    centreText();
}

void CenteredInlineTextView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        centreText();
    }
}

void CenteredInlineTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
        return;
    }
    if (onFocusLost) {
        onFocusLost();
    }
}
