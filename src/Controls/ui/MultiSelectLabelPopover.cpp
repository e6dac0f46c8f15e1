/*
 * Shows a popup with one toggling row per label and reports the changed labels once, when it
 * closes. Each row holds its own selected state, which is compared with the initial set only at
 * the end. Hiding the popup calls onClosed, which leads to popoverDidClose(); Escape passes
 * through cancel() first, so an empty list is reported. The commit callback may destroy this
 * object while the popup is still handling its hide, which is why the closing steps and the
 * destructor depend on their order.
 */
#include "Controls/ui/MultiSelectLabelPopover.h"

#include "Controls/PopoverPlacement.h"
#include "Platform/KeyCodes.h"
#include "Utilities/SystemColors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr int kSwatchSize = 12;
constexpr int kSwatchGap = 10;
constexpr int kHorizontalPadding = 8;

// Used both to measure the names in show() and to draw them; two different fonts could cut names
// off.
QFont rowFont() {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// One label: swatch and name; a release inside toggles it.
class MultiSelectLabelRowView : public QWidget {
public:
    MultiSelectLabelRowView(const MultiSelectLabelPopover::Label& label, bool selected, int titleColumnWidth,
                            QWidget* parent)
        : QWidget(parent)
        , m_label(label)
        , m_isSelected(selected)
        , m_title(new QLabel(label.label, this)) {
        setAttribute(Qt::WA_Hover);
        // With a title column of 50 the row is 16 + 12 + 10 + 50 = 88 wide; the title starts at 30
        // and gets 88 - 8 - 30 = 50, the full column.
        setFixedSize(2 * kHorizontalPadding + kSwatchSize + kSwatchGap + titleColumnWidth,
                     MultiSelectLabelPopover::kRowHeight);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(rowFont());
        // Clicks on the name must reach the row, which does the toggling.
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int titleLeft = kHorizontalPadding + kSwatchSize + kSwatchGap;
        const int titleHeight = m_title->sizeHint().height();
        m_title->setGeometry(titleLeft, (height() - titleHeight) / 2,
                             width() - kHorizontalPadding - titleLeft, titleHeight);
        updateTitleColour();
    }

    bool isSelected() const { return m_isSelected; }
    const QUuid& id() const { return m_label.id; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = SystemColors::menuRowFill(m_isSelected, m_isHovered);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(background, fill);
        QPainterPath swatch;
        swatch.addRoundedRect(
            QRectF(kHorizontalPadding, (height() - kSwatchSize) / 2.0, kSwatchSize, kSwatchSize), 3, 3);
        painter.fillPath(swatch, m_label.color.toColor());
    }
    void enterEvent(QEnterEvent*) override {
        m_isHovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_isHovered = false;
        update();
    }
    // Accepting the press keeps it in the row, which then gets the release; an ignored press would
    // go on to the popup.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the row leaves it as it was, so a press can be abandoned by dragging
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_isSelected = !m_isSelected;
            updateTitleColour();
            update();
        }
    }

private:
    void updateTitleColour() {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, m_isSelected
                                                   ? SystemColors::accent()
                                                   : SystemColors::color(SystemColors::Name::controlText));
        m_title->setPalette(palette);
    }

    MultiSelectLabelPopover::Label m_label;
    bool m_isSelected;
    bool m_isHovered = false;
    QLabel* m_title;
};

// The popover window: closes on a click outside; Escape cancels.
class LabelPopup : public QWidget {
public:
    explicit LabelPopup(QWidget* parent)
        : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {}
    std::function<void()> onEscape;
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::color(SystemColors::Name::windowBackground));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (Platform::KeyCodes::macKeyCode(event->key(), event->modifiers()) == Platform::KeyCodes::kEscape &&
            onEscape) {
            // Accepted before the callback, since the callback closes this popup.
            event->accept();
            onEscape();
            return;
        }
        event->ignore();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // The callback is taken out before it is called, so a second hide event reports nothing.
        if (auto closed = std::exchange(onClosed, nullptr)) {
            isClosing = true;
            closed();
            // Writes to the popup after the callback has returned, so the popup must still exist
            // here even if the callback destroyed its owner.
            isClosing = false;
        }
    }

public:
    // True while the commit runs from the hide: the popup must not be deleted before it returns.
    bool isClosing = false;
};

} // namespace

MultiSelectLabelPopover::MultiSelectLabelPopover(std::vector<Label> labelButtons,
                                                 QSet<QUuid> initialSelectedIds,
                                                 std::function<void(const std::vector<QUuid>&)> onCommit)
    : m_labelButtons(std::move(labelButtons))
    , m_initialSelectedIds(std::move(initialSelectedIds))
    , m_onCommit(std::move(onCommit)) {}

MultiSelectLabelPopover::~MultiSelectLabelPopover() {
    if (auto* popup = static_cast<LabelPopup*>(m_popover.data())) {
        // Destroying the owner reports nothing, and the callback, which points to the owner, must
        // not be called any more.
        popup->onClosed = nullptr;
        if (popup->isClosing) {
            popup->deleteLater(); // released by the commit callback, inside the popup's hide
        } else {
            delete popup;
        }
    }
}

void MultiSelectLabelPopover::show(const QRect& rect, QWidget* view) {
    if (m_popover || m_committed) {
        return; // one showing per object
    }
    // A window of its own rather than a child of the view: a commit callback that deletes the view
    // must not delete the popup while it is still closing. A view that goes away otherwise takes
    // the popover with it, without a commit.
    auto* popup = new LabelPopup(nullptr);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent the popup inherits no palette from the view, so it is copied.
    popup->setPalette(view->palette());
    // windowHandle() is null until the native window exists. The transient parent then ties the
    // popup to the view's window on screen without giving that window ownership of it.
    popup->createWinId();
    if (QWidget* viewWindow = view->window(); viewWindow && popup->windowHandle()) {
        popup->windowHandle()->setTransientParent(viewWindow->windowHandle());
    }
    connect(view, &QObject::destroyed, popup, [popup] {
        // Emptied before hide(), which would otherwise commit.
        popup->onClosed = nullptr;
        popup->hide(); // a no-op while it is already closing
        popup->deleteLater();
    });
    popup->onEscape = [this] { cancel(); };
    popup->onClosed = [this] { popoverDidClose(); };

    double widest = 0;
    const QFontMetricsF metrics(rowFont());
    for (const Label& label : m_labelButtons) {
        widest = std::max(widest, metrics.horizontalAdvance(label.label));
    }
    // Rounded up so that a fractional width doesn't cut the longest name: 57.2 gives 58.
    const int titleColumnWidth = static_cast<int>(std::ceil(widest));
    int y = kContentInset;
    int contentWidth = 0;
    for (const Label& label : m_labelButtons) {
        auto* row = new MultiSelectLabelRowView(label, m_initialSelectedIds.contains(label.id),
                                                titleColumnWidth, popup);
        row->move(kContentInset, y);
        y += kRowHeight + kRowSpacing;
        contentWidth = row->width();
    }
    // After the loop, y is one spacing too far. Three rows give 3 * kRowHeight + 2 * kRowSpacing;
    // with no rows the subtraction would go negative, hence the 0.
    const int rowsHeight = m_labelButtons.empty() ? 0 : y - kRowSpacing - kContentInset;
    popup->resize(contentWidth + 2 * kContentInset, rowsHeight + 2 * kContentInset);

    m_popover = popup;
    const QRect globalAnchor(view->mapToGlobal(rect.topLeft()), rect.size());
    QScreen* screen = view->screen();
    popup->setGeometry(PopoverPlacement::aboveOrBelow(popup->size(), globalAnchor,
                                                      screen ? screen->availableGeometry() : QRect()));
    popup->show();
}

bool MultiSelectLabelPopover::isShown() const {
    return m_popover && m_popover->isVisible();
}

QList<QWidget*> MultiSelectLabelPopover::rows() const {
    QList<QWidget*> result;
    if (!m_popover) {
        return result;
    }
    // The row class has no Q_OBJECT, so the search matches by QWidget. The casts hold because the
    // rows are the popup's only direct children, with the titles one level down. They come in the
    // order they were made, so an index here is also the label's index.
    for (auto* row : m_popover->findChildren<MultiSelectLabelRowView*>(Qt::FindDirectChildrenOnly)) {
        result << row;
    }
    return result;
}

bool MultiSelectLabelPopover::isRowSelected(int index) const {
    const auto all = rows();
    return index >= 0 && index < all.size() &&
           static_cast<MultiSelectLabelRowView*>(all[index])->isSelected();
}

void MultiSelectLabelPopover::cancel() {
    // Set before close(), which hides the popup and so runs popoverDidClose() before it returns.
    m_cancelled = true;
    if (m_popover) {
        m_popover->close();
    }
}

void MultiSelectLabelPopover::popoverDidClose() {
    if (m_committed) {
        return;
    }
    m_committed = true;
    std::vector<QUuid> changed;
    if (!m_cancelled) {
        for (QWidget* widget : rows()) {
            const auto* row = static_cast<MultiSelectLabelRowView*>(widget);
            // Only differences are reported, not the final selection. If A and B were selected at
            // first and the user turns B off and C on, the list holds B and C; a row toggled twice
            // isn't in it.
            if (row->isSelected() != m_initialSelectedIds.contains(row->id())) {
                changed.push_back(row->id());
            }
        }
    }
    // The callback may release this object or delete the view: nothing of this object is touched
    // after it.
    if (auto commit = std::exchange(m_onCommit, nullptr)) {
        // Called through a local that took over the callback, so it stays alive even if this
        // object is destroyed during the call. It is also called with an empty list, after a
        // cancel or when nothing changed.
        commit(changed);
    }
}
