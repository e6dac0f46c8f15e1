// Commands that cannot run say so: a beep and a short message over the player, never silence.

#include "App/MainWindowController.h"
#include "Controls/ui/TransientNotice.h"
#include "Player/ui/VideoPlayerView.h"

#include <QApplication>

void MainWindowController::refuseCommand(const QString& reason) {
    if (systemBeep)
        systemBeep();
    else
        QApplication::beep();
    QWidget* host = m_playerView ? static_cast<QWidget*>(m_playerView.data()) : m_view.data();
    TransientNotice::show(host, reason);
}
