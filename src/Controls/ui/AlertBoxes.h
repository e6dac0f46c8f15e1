#pragma once

#include <QMessageBox>
#include <QStringList>

// What every alert of the program shares. Main thread.
namespace AlertBoxes {

// The icon of a question with these buttons: the caution triangle when one of them throws something
// away or replaces it, else the question mark (a plain choice is no warning).
QMessageBox::Icon choiceIcon(const QStringList& buttons);
// The button Return presses in a question with these buttons, by index: the first, except in a
// question whose first button deletes something ("Delete", "Discard"), where it is the last one, the
// one that cancels, so that a stray Return loses nothing. -1 without buttons.
int defaultButtonIndex(const QStringList& buttons);

// The narrowest a box (or another dialog) may be for the window manager to show its whole title:
// the title's width in the application's bold font, plus room for the title bar's icon and buttons,
// at most nine tenths of its screen.
int widthForTitle(const QWidget& box);
// The same for `title`, uncapped by any screen.
int widthForTitle(const QString& title);
// The font the width of a title is measured in (as the window manager draws titles: bold).
QFont titleFont();
// Widens `box` (once more for each new title) so its title bar shows the whole title; a box
// without a title is left alone.
void fitTitle(QMessageBox& box);
// Fits the title of every message box of the program as it is shown; installed once by the
// application, for as long as `application` lives.
void installTitleFitter(QObject& application);

} // namespace AlertBoxes
