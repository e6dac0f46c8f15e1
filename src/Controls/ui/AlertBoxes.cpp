/*
 * Picks a question's icon and default button from how its button labels begin, and widens message
 * boxes to fit their titles. For the titles, installTitleFitter puts a TitleFitter on the
 * application; it catches the Show event of a QMessageBox and calls fitTitle, which adds an empty
 * spacer row to the box's grid. The labels are compared with English words, so other labels get
 * the question mark and the first button.
 */
#include "Controls/ui/AlertBoxes.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace AlertBoxes {

QMessageBox::Icon choiceIcon(const QStringList& buttons) {
    static const QStringList destructive{QStringLiteral("Replace"), QStringLiteral("Delete"),
                                         QStringLiteral("Discard"), QStringLiteral("Don't Save"),
                                         QStringLiteral("Remove"),  QStringLiteral("Overwrite")};
    // A label in any position counts, and only its beginning is compared: "Delete 3 Files" matches
    // "Delete".
    for (const QString& button : buttons) {
        for (const QString& word : destructive) {
            if (button.startsWith(word, Qt::CaseInsensitive))
                return QMessageBox::Warning;
        }
    }
    return QMessageBox::Question;
}

int defaultButtonIndex(const QStringList& buttons) {
    if (buttons.isEmpty())
        return -1;
    static const QStringList deleting{QStringLiteral("Delete"), QStringLiteral("Discard")};
    const bool deletes = std::any_of(deleting.begin(), deleting.end(), [&](const QString& word) {
        return buttons.front().startsWith(word, Qt::CaseInsensitive);
    });
    // "Delete", "Cancel" gives 1 and a lone "Delete" gives 0. "Replace", "Cancel" also gives 0,
    // although choiceIcon warns about it.
    return deletes && buttons.size() > 1 ? int(buttons.size()) - 1 : 0;
}

namespace {

// Icon, three buttons and the frame's padding of a title bar, beside the title's text.
constexpr int kTitleBarAllowance = 150;
const char* const kFittedTitle = "zentuFittedTitle";

class TitleFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the box's own show handling, which sizes it from its layout.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                fitTitle(*box);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QFont titleFont() {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

int widthForTitle(const QString& title) {
    // A tenth is added to the measured width: a title of 200 becomes 220 + 150 = 370.
    return QFontMetrics(titleFont()).horizontalAdvance(title) * 11 / 10 + kTitleBarAllowance;
}

int widthForTitle(const QWidget& box) {
    const int wanted = widthForTitle(box.windowTitle());
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    return screen ? std::min(wanted, screen->availableGeometry().width() * 9 / 10) : wanted;
}

void fitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // The stored title keeps a box shown again from gaining another row. A new title adds a row
    // while the earlier spacer stays, so the widest title so far sets the width.
    if (!grid || box.windowTitle().isEmpty() || box.property(kFittedTitle).toString() == box.windowTitle())
        return;
    box.setProperty(kFittedTitle, box.windowTitle());
    // A row of its own below the buttons, as wide as the title needs and no taller than nothing.
    grid->addItem(new QSpacerItem(widthForTitle(box), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

void installTitleFitter(QObject& application) {
    // The filter must sit on the application object to see the events of other widgets; as its
    // child it is deleted with it.
    application.installEventFilter(new TitleFitter(&application));
}

} // namespace AlertBoxes
