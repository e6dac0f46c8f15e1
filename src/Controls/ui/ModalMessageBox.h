#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The application-modal message boxes our dialog sets show. Messages are plain text; the
// informative text (which often holds names and paths from files) is escaped, so nothing in it is
// read as markup.
namespace ModalMessageBox {

// An information box with one OK button; `message` is its title and its text.
void inform(QWidget* parent, const QString& message, const QString& informativeText);

// A warning box with `buttons` in order, the default one chosen by AlertBoxes::defaultButtonIndex
// (the first, or Cancel in a question that deletes); the role of each comes from
// `roleOf(index, count)`. Returns the index of the button pressed, or -1 when the box was closed
// otherwise.
int ask(QWidget* parent, const QString& message, const QString& informativeText, const QStringList& buttons,
        const std::function<QMessageBox::ButtonRole(int index, int count)>& roleOf);

} // namespace ModalMessageBox
