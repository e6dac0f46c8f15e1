#include "Controls/ui/OpenListReturnKey.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>

namespace {

// Claims Return for the open list before the list's own handling picks the item and closes it: a key
// claimed by the widget that has it is no shortcut.
class ReturnClaim : public QObject {
public:
    explicit ReturnClaim(QAbstractItemView* list)
        : QObject(list)
        , m_list(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && m_list->isVisible()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                event->accept();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* m_list;
};

} // namespace

void keepReturnInOpenList(QComboBox& menu) {
    // view() makes the list and its container, whose filter picks the item; installed after it, this
    // filter sees the key first.
    QAbstractItemView* list = menu.view();
    list->installEventFilter(new ReturnClaim(list));
}
