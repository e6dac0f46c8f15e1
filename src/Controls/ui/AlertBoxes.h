#pragma once

#include <QMessageBox>
#include <QStringList>

// What every alert of the program shares. Main thread.
namespace AlertBoxes {

// The icon of a question with these buttons: the caution triangle when one of them throws something
// away or replaces it, else the question mark (a plain choice is no warning).
QMessageBox::Icon choiceIcon(const QStringList& buttons);

} // namespace AlertBoxes
