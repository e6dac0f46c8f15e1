/*
 * Builds and rebuilds the live buttons of the selected template and passes the engine's feedback
 * on to them. A template change arrives through the event loop, clears the canvas, creates new
 * views and sizes the canvas around them; a change of active buttons just re-marks the existing
 * views. Feedback calls find their view by button id in m_buttonViews, while clearing walks the
 * canvas's children instead. The canvas size depends on both the template and the viewport, so it
 * is recomputed after a rebuild, on a resize and before scrolling.
 */
#include "TagWindows/ui/TagModeView.h"

#include "Platform/HandOver.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/LiveTaggingButtonView.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/WidgetFill.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kContentMargin = 3;
constexpr double kGridOrigin = 20;
constexpr double kGridColumnStep = 90;
constexpr double kGridRowStep = 50;

} // namespace

// The engine receives the member m_windowState, because the parameter of the same role has already
// been moved from. This relies on m_windowState being declared before m_engine, since members are
// initialised in declaration order.
TagModeView::TagModeView(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                         std::weak_ptr<TagModePlayer> videoPlayer, QWidget* parent)
    : QWidget(parent)
    , m_windowState(std::move(windowState))
    , m_engine(std::make_unique<TagModeEngine>(m_windowState, tagManager, std::move(videoPlayer))) {
    m_engine->setFeedback(this);
    setupView();
    setupBindings();
}

TagModeView::~TagModeView() {
    // Members are destroyed after this body, so the engine is still alive here. Detaching first
    // leaves it no pane to call back into while the rest is torn down.
    m_engine->setFeedback(nullptr);
}

void TagModeView::setupView() {
    setFocusPolicy(Qt::NoFocus);
    WidgetFill::fillBackground(
        this, ColorShades::darkColor(SystemColors::color(SystemColors::Name::controlBackground)));
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The pane sizes the canvas itself in updateContentViewSize; a resizable scroll area would
    // stretch the widget to its viewport instead.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    m_contentView = new QWidget;
    WidgetFill::fillBackground(
        m_contentView, ColorShades::darkColor(SystemColors::color(SystemColors::Name::textBackground)));
    m_contentView->resize(200, 200);
    m_scrollView->setWidget(m_contentView);
    // The viewport can change size while the pane does not, for example when a scroll bar appears,
    // so resizeEvent alone would miss it.
    m_scrollView->viewport()->installEventFilter(this);
    m_scrollView->setGeometry(rect());
    // Open at the top-left corner once the first layout has run.
    Platform::invokeOn(
        this,
        [this] {
            applyScrollOffset({0, 0});
        },
        Qt::QueuedConnection);
    createButtonLayout();
}

// Both subscriptions deliver on a later turn of the event loop, in order, and also deliver the value
// current when they are made; the connections end with the pane.
void TagModeView::setupBindings() {
    // The slot takes no template from the signal but reads selectedTemplate() when it runs. A
    // direct connection would read it while the signal is still being emitted.
    connect(
        m_windowState.get(), &TagWindowState::selectedTemplateWillChange, this,
        [this] { updateButtonLayout(); }, Qt::QueuedConnection);
    connect(
        m_windowState.get(), &TagWindowState::activeButtonsWillChange, this,
        [this](const QSet<QUuid>& active) { updateButtonVisualStates(active); }, Qt::QueuedConnection);
    Platform::invokeOn(
        this, [this] { updateButtonLayout(); }, Qt::QueuedConnection);
    // Queued after the first rebuild on purpose: marks are set on the views in m_buttonViews, and
    // the rebuild replaces those views, so marks made earlier would be lost.
    Platform::invokeOn(
        this, [this] { updateButtonVisualStates(m_windowState->activeButtons()); }, Qt::QueuedConnection);
}

// --- Layout -------------------------------------------------------------------------------------

void TagModeView::createButtonLayout() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return;
    }
    const std::vector<CustomTagRow>& rows = selected->tagWindow.rows;
    for (size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        const std::vector<CustomTagButton>& buttons = rows[rowIndex].buttons;
        for (size_t column = 0; column < buttons.size(); ++column) {
            const CustomTagButton& button = buttons[column];
            auto* view = new LiveTaggingButtonView(button, m_windowState, m_contentView);
            QPointF origin = button.position;
            // A position of (0, 0) counts as not placed, while (0, 40) is kept as it is. An
            // unplaced button in row 1, column 2 lands at (20 + 90 × 2, 20 + 50 × 1) = (200, 70).
            if (origin.x() == 0 && origin.y() == 0) {
                origin = {kGridOrigin + kGridColumnStep * double(column),
                          kGridOrigin + kGridRowStep * double(rowIndex)};
            }
            view->setGeometry(QRectF(origin, button.size).toRect());
            // New views take over the opacity last set through setButtonOpacity; otherwise a
            // rebuild would drop it.
            view->setButtonOpacity(m_buttonOpacity);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly, which is the case in later rebuilds.
            view->show();
            // A second button with the same id replaces the first in the map; both stay on screen.
            m_buttonViews.insert(button.id, view);
        }
    }
    updateContentViewSize();
}

void TagModeView::updateButtonLayout() {
    clearAllButtons();
    createButtonLayout();
    // Not redundant: without a selected template createButtonLayout returns before sizing, and
    // this call then shrinks the canvas to 0 × 0.
    updateContentViewSize();
}

void TagModeView::updateContentViewSize() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        m_contentView->resize(0, 0);
        return;
    }
    // Stored frames count, also for buttons drawn on the default grid.
    double maxX = 0;
    double maxY = 0;
    for (const CustomTagRow& row : selected->tagWindow.rows) {
        for (const CustomTagButton& button : row.buttons) {
            maxX = std::max(maxX, button.position.x() + button.size.width());
            maxY = std::max(maxY, button.position.y() + button.size.height());
        }
    }
    const QSize visible = m_scrollView->viewport()->size();
    // Rounded up so that no fraction of a pixel is cut off: a right edge at 380.4 gives 383.4,
    // hence a width of 384, unless the viewport is wider.
    const int width = std::max(visible.width(), int(std::ceil(maxX + kContentMargin)));
    const int height = std::max(visible.height(), int(std::ceil(maxY + kContentMargin)));
    // Resizing the canvas can show or hide a scroll bar, which resizes the viewport and leads back
    // here through eventFilter. An unchanged size stops at this test.
    if (m_contentView->size() != QSize(width, height)) {
        m_contentView->resize(width, height);
    }
}

void TagModeView::applyScrollOffset(QPointF offset) {
    updateContentViewSize();
    const QSize visible = m_scrollView->viewport()->size();
    const QSize document = m_contentView->size();
    const int maxX = std::max(0, document.width() - visible.width());
    const int maxY = std::max(0, document.height() - visible.height());
    QScrollBar* horizontal = m_scrollView->horizontalScrollBar();
    QScrollBar* vertical = m_scrollView->verticalScrollBar();
    // A scroll bar clamps its value to its range, so the ranges must fit the current canvas before
    // the values are set. With a canvas 500 wide and a viewport of 300, maxX is 200 and an offset
    // of 250.4 ends at 200.
    horizontal->setRange(0, maxX);
    vertical->setRange(0, maxY);
    horizontal->setValue(std::clamp(int(std::lround(offset.x())), 0, maxX));
    vertical->setValue(std::clamp(int(std::lround(offset.y())), 0, maxY));
}

QPointF TagModeView::visibleOrigin() const {
    return {double(m_scrollView->horizontalScrollBar()->value()),
            double(m_scrollView->verticalScrollBar()->value())};
}

void TagModeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scrollView->setGeometry(rect());
    updateContentViewSize();
}

bool TagModeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize) {
        updateContentViewSize();
    }
    // The resize is observed, not consumed: the base class's answer lets the viewport go on
    // handling its own event.
    return QWidget::eventFilter(watched, event);
}

// Reaches only clicks that no button view takes: the empty canvas.
void TagModeView::mousePressEvent(QMouseEvent* event) {
    if (m_engine->onInteraction) {
        m_engine->onInteraction();
    }
    // The base implementation ignores the press, so it travels on to the parent widget.
    QWidget::mousePressEvent(event);
}

void TagModeView::updateButtonVisualStates(const QSet<QUuid>& active) {
    for (auto it = m_buttonViews.begin(); it != m_buttonViews.end(); ++it) {
        // Assigned in both directions, so a button that has left the set loses its mark in the
        // same pass.
        it.value()->isActive = active.contains(it.key());
        it.value()->updateAppearance();
    }
}

// --- Feedback on the live buttons ---------------------------------------------------------------

void TagModeView::flashPress(const QUuid& buttonId) {
    // The lookup yields null for an id without a view, for instance after a rebuild for another
    // template, and the feedback is then dropped silently. The other methods that take one id work
    // the same way.
    if (LiveTaggingButtonView* view = buttonView(buttonId)) {
        view->flashPress();
    }
}

void TagModeView::flashRejected(const QUuid& buttonId) {
    if (LiveTaggingButtonView* view = buttonView(buttonId)) {
        view->flashRejected();
    }
}

void TagModeView::startPulsating(const QUuid& buttonId, bool indefinite) {
    if (LiveTaggingButtonView* view = buttonView(buttonId)) {
        view->startPulsating(indefinite);
    }
}

void TagModeView::stopPulsating(const QUuid& buttonId) {
    if (LiveTaggingButtonView* view = buttonView(buttonId)) {
        view->stopPulsating();
    }
}

void TagModeView::resetVisualState(const QUuid& buttonId) {
    if (LiveTaggingButtonView* view = buttonView(buttonId)) {
        view->resetVisualState();
    }
}

void TagModeView::resetAllVisualStates() {
    // as_const keeps the range loop from detaching, and so possibly copying, the shared hash.
    for (LiveTaggingButtonView* view : std::as_const(m_buttonViews)) {
        view->resetVisualState();
    }
}

void TagModeView::stopAllPulsating() {
    for (LiveTaggingButtonView* view : std::as_const(m_buttonViews)) {
        view->stopPulsating();
    }
}

void TagModeView::setButtonOpacity(double opacity) {
    // Stored as well as applied, because createButtonLayout reads it for views made later.
    m_buttonOpacity = opacity;
    for (LiveTaggingButtonView* view : std::as_const(m_buttonViews)) {
        view->setButtonOpacity(opacity);
    }
}

// Views of buttons that share an id were dropped from the map but not from the canvas: every child
// button view goes.
void TagModeView::clearAllButtons() {
    const QList<LiveTaggingButtonView*> views =
        m_contentView->findChildren<LiveTaggingButtonView*>(QString(), Qt::FindDirectChildrenOnly);
    for (LiveTaggingButtonView* view : views) {
        // Hidden before it loses its parent, as a widget without a parent is a top-level window.
        // Deletion is deferred so that a view whose own event handler led here can still return
        // from it, and unparenting at once keeps the next findChildren from meeting it again.
        view->hide();
        view->deleteLater();
        view->setParent(nullptr);
    }
    m_buttonViews.clear();
}
