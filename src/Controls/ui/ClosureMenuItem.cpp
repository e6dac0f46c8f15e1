#include "Controls/ui/ClosureMenuItem.h"

ClosureMenuItem::ClosureMenuItem(const QString& title, Qt::CheckState state, std::function<void()> handler,
                                 QObject* parent)
    : QAction(title, parent)
    , handler(std::move(handler))
    , m_state(state) {
    // Only a ticked entry shows a mark; the tick is the owner's to set, never toggled by a click.
    setCheckable(state == Qt::Checked);
    setChecked(state == Qt::Checked);
    connect(this, &QAction::triggered, this, [this] {
        setChecked(m_state == Qt::Checked);
        fire();
    });
}

void ClosureMenuItem::fire() {
    if (handler) {
        handler();
    }
}
