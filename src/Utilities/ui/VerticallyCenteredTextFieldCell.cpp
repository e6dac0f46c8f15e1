/*
 * Paints one line of text, centred vertically, and lays a line editor over it while the user
 * edits. m_editor is the state that the methods share: while it is set, the cell does not draw the
 * text itself. Enter and loss of focus commit, Escape cancels, and each of these ends in
 * endEditing(), which clears m_editor before it calls back. titleRect() places both the painted
 * text and the editor, so they share one position.
 */
#include "Utilities/ui/VerticallyCenteredTextFieldCell.h"

#include "Utilities/SystemColors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
constexpr int kHorizontalInset = 2;
} // namespace

VerticallyCenteredTextFieldCell::VerticallyCenteredTextFieldCell(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_textColor(SystemColors::label()) {
    setAttribute(Qt::WA_NoSystemBackground);
    // The cell itself takes no focus; the editor is given it directly in beginEditing().
    setFocusPolicy(Qt::NoFocus);
}

VerticallyCenteredTextFieldCell::~VerticallyCenteredTextFieldCell() {
    // The editor, a child, is deleted by QWidget after this cell's members are gone; the focus it
    // loses then must not reach them through its signals or this filter.
    if (m_editor) {
        m_editor->disconnect(this);
        m_editor->removeEventFilter(this);
    }
}

void VerticallyCenteredTextFieldCell::setText(const QString& text) {
    m_text = text;
    // sizeHint() depends on the text, so the layout has to ask again. An open editor keeps its own
    // text, which replaces this one if committed.
    updateGeometry();
    update();
}

void VerticallyCenteredTextFieldCell::setTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void VerticallyCenteredTextFieldCell::setAlignment(Qt::Alignment alignment) {
    // Vertical flags are dropped, because titleRect() does the vertical placing.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void VerticallyCenteredTextFieldCell::setDrawsBackground(bool draws) {
    m_drawsBackground = draws;
    update();
}

void VerticallyCenteredTextFieldCell::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    update();
}

void VerticallyCenteredTextFieldCell::setEditable(bool editable) {
    m_editable = editable;
    // Turning editing off commits what was typed so far.
    if (!editable && m_editor) {
        endEditing(true);
    }
}

QRect VerticallyCenteredTextFieldCell::titleRect(const QRect& bounds) const {
    const QRect base = bounds.adjusted(kHorizontalInset, 0, -kHorizontalInset, 0);
    const int lineHeight = fontMetrics().height();
    // Bounds 30 high with a line of 16 put the text 7 below the top. When the bounds are lower
    // than the line, the offset turns negative and the text overhangs on both sides.
    const int y = base.y() + (base.height() - lineHeight) / 2;
    return {base.x(), y, base.width(), lineHeight};
}

QSize VerticallyCenteredTextFieldCell::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text) + 2 * kHorizontalInset, fontMetrics().height()};
}

QSize VerticallyCenteredTextFieldCell::minimumSizeHint() const {
    return {2 * kHorizontalInset, fontMetrics().height()};
}

void VerticallyCenteredTextFieldCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_drawsBackground) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(rect(), m_backgroundColor.isValid() ? m_backgroundColor : QColor(Qt::transparent));
    }
    if (m_editor) {
        return; // the field editor shows the text while editing
    }
    painter.setPen(m_textColor);
    painter.setFont(font());
    // drawText takes the text as plain text: labels from files are never read as markup.
    painter.drawText(titleRect(rect()), static_cast<int>(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     m_text);
}

void VerticallyCenteredTextFieldCell::mousePressEvent(QMouseEvent* event) {
    if (m_editable && !m_editor && event->button() == Qt::LeftButton) {
        beginEditing();
        event->accept();
        return;
    }
    // Other clicks go to the base class, which ignores them, so they can reach the parent widget.
    QWidget::mousePressEvent(event);
}

void VerticallyCenteredTextFieldCell::beginEditing() {
    if (!m_editable || m_editor) {
        return;
    }
    auto* editor = new QLineEdit(m_text, this);
    editor->setFrame(false);
    editor->setFont(font());
    editor->setAlignment(m_alignment | Qt::AlignVCenter);
    editor->setTextMargins(0, 0, 0, 0);
    editor->setContentsMargins(0, 0, 0, 0);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, m_textColor);
    editor->setPalette(palette);
    editor->setGeometry(titleRect(rect()));
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::returnPressed, this, [this] { endEditing(true); });
    // Enter emits this signal too, with the focus still in the editor; the focus test leaves that
    // case to returnPressed and commits here only when the focus has gone.
    connect(editor, &QLineEdit::editingFinished, this, [this] {
        if (m_editor && !m_editor->hasFocus()) {
            endEditing(true);
        }
    });
    m_editor = editor;
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
    editor->selectAll();
    update();
}

// beginEditing() selects the whole text, which this selection then replaces. With an editor
// already open only the selection changes; a cell that is not editable does nothing.
void VerticallyCenteredTextFieldCell::selectText(int start, int length) {
    beginEditing();
    if (m_editor) {
        m_editor->setSelection(start, length);
    }
}

void VerticallyCenteredTextFieldCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_editor) {
        m_editor->setGeometry(titleRect(rect()));
    }
}

bool VerticallyCenteredTextFieldCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endEditing(false);
        // Consumes the key, so that Escape does not go on to the editor or to a dialog that would
        // close on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VerticallyCenteredTextFieldCell::endEditing(bool commit) {
    if (!m_editor) {
        return;
    }
    QPointer<QLineEdit> editor = m_editor;
    const QString edited = editor->text();
    // Cleared before hide() takes the focus away, so a nested call finds no editor and returns at
    // the top.
    m_editor = nullptr;
    // The editor is deleted later: until then its focus changes must not reach this cell, which may
    // be in its destructor by then.
    editor->disconnect(this);
    editor->removeEventFilter(this);
    editor->hide();
    // Not deleted at once, since this can run inside one of the editor's own signals or its event
    // filter.
    editor->deleteLater();
    if (commit) {
        m_text = edited;
    }
    update();
    // The callbacks come last, when the cell is out of editing and holds its final text, so they
    // may set a new text or begin another edit.
    if (commit && onEditingFinished) {
        onEditingFinished(edited);
    } else if (!commit && onEditingCancelled) {
        onEditingCancelled();
    }
}
