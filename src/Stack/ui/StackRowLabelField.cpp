#include "Stack/ui/StackRowLabelField.h"

#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>

StackRowLabelField::StackRowLabelField(QWidget* parent)
    : QLineEdit(parent)
    , m_textColor(SystemColors::secondaryLabel()) {
    setFrame(false);
    setFont(labelFont());
    setTextMargins(textIndent, 0, 0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(palette);
    setEditable(false);
}

QFont StackRowLabelField::labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

void StackRowLabelField::setEditable(bool editable) {
    setReadOnly(!editable);
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    if (!editable) {
        deselect();
        setCursorPosition(0); // the start of a long name stays in view
    }
    update();
}

void StackRowLabelField::setDrawsBackground(bool draws) {
    m_drawsBackground = draws;
    update();
}

void StackRowLabelField::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    update();
}

void StackRowLabelField::setTextColor(const QColor& color) {
    m_textColor = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
    update();
}

void StackRowLabelField::setBorderWidth(int width) {
    m_borderWidth = width;
    update();
}

void StackRowLabelField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        if (m_drawsBackground && m_backgroundColor.isValid()) {
            painter.fillRect(rect(), m_backgroundColor);
        }
        if (isReadOnly()) {
            // The label look: one line, cut at the end.
            const QRect textRect = rect().adjusted(textIndent, 0, 0, 0);
            painter.setFont(font());
            painter.setPen(m_textColor);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
        }
    }
    if (!isReadOnly()) {
        QLineEdit::paintEvent(event);
    }
    if (m_borderWidth > 0) {
        QPainter painter(this);
        QPen pen(SystemColors::red());
        pen.setWidth(m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        const double inset = m_borderWidth / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}
