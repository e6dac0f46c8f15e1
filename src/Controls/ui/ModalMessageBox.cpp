/*
 * Builds each message box on the stack and runs it to the end, so the caller is blocked until the
 * user has answered.
 */
#include "Controls/ui/ModalMessageBox.h"

#include "Controls/ui/AlertBoxes.h"

#include <QPushButton>

namespace ModalMessageBox {
namespace {

// The html wrapper makes Qt treat the text as rich text and turn the escapes back into the
// characters they stand for; without it they could be shown literally.
QString asRichText(const QString& text) {
    return QStringLiteral("<html>") + text.toHtmlEscaped() + QStringLiteral("</html>");
}

} // namespace

void inform(QWidget* parent, const QString& message, const QString& informativeText) {
    QMessageBox box(QMessageBox::Information, message, message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(asRichText(informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

int ask(QWidget* parent, const QString& message, const QString& informativeText, const QStringList& buttons,
        const std::function<QMessageBox::ButtonRole(int index, int count)>& roleOf) {
    QMessageBox box(AlertBoxes::choiceIcon(buttons), message, message, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(asRichText(informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    QList<QPushButton*> added;
    const int count = int(buttons.size());
    for (int i = 0; i < count; ++i) {
        added << box.addButton(buttons.at(i), roleOf(i, count));
    }
    // A negative index sets no default here and leaves the choice to Qt.
    if (const int defaultIndex = AlertBoxes::defaultButtonIndex(buttons); defaultIndex >= 0) {
        box.setDefaultButton(added.at(defaultIndex));
    }
    box.exec();
    // The index follows the order of `buttons`, not the places on screen, which Qt may arrange by
    // role.
    return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

} // namespace ModalMessageBox
