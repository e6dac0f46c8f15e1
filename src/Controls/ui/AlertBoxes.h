#pragma once

#include <QMessageBox>
#include <QStringList>

// What every alert of the program shares. Main thread.
namespace AlertBoxes {

// The icon of a question with these buttons: the caution triangle when one of them throws something
// away or replaces it, else the question mark (a plain choice is no warning).
QMessageBox::Icon choiceIcon(const QStringList& buttons);

// The window manager shows an alert's title in its frame and elides a long one in the middle
// ("Tags… rted"); the message itself shows whole inside the alert, so the frame names the program.
void setFrameTitle(QMessageBox& box);

} // namespace AlertBoxes
