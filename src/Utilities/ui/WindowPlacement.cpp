/*
 * Centres the frame rectangle, title bar and borders included, because QWidget::move places a
 * window by its frame's top-left corner.
 */
#include "Utilities/ui/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

void centreOnScreen(QWidget* window) {
    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace WindowPlacement
