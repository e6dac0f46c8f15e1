/*
 * Builds the parts of a form: wrap() styles a bare line edit and puts it in a shell, and
 * labelledRow() sets such a shell beside a title.
 */
#include "Recording/ui/PanelFieldShell.h"

#include "Controls/ui/FieldShellView.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Utilities/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace PanelFieldShell {

FieldShellView* wrap(QLineEdit* field, const QString& placeholder, int width, int height) {
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    QFont font = field->font();
    font.setPixelSize(13);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, SystemColors::label());
    palette.setColor(QPalette::PlaceholderText, SystemColors::tertiaryLabel());
    field->setPalette(palette);
    // On macOS the system would draw its own focus ring inside the shell, which already shows the
    // focus.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* shell = new FieldShellView(field);
    shell->setFixedSize(width, height);
    shell->followContentFocus();
    return shell;
}

QWidget* labelledRow(const QString& title, QWidget* shell, int width, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    QLabel* label = makePlainTextLabel(title, 13, QFont::Normal, SystemColors::secondaryLabel(), row);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(kTitleWidth);
    // This replaces the fixed width that wrap() gave the shell and leaves its height alone. The
    // layout has no margins, so the parts fill the row exactly: for a width of 400, 74 + 10 + 316.
    shell->setFixedWidth(width - kTitleWidth - kRowSpacing);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(shell, 0, Qt::AlignVCenter);
    row->setFixedWidth(width);
    return row;
}

} // namespace PanelFieldShell
