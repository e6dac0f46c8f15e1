/*
 * Builds and runs a window that plays two videos side by side. The view is made lazily: the first
 * call to view() creates the root widget, then the picker, players, buttons, control rows and
 * input handlers, in an order where later steps use what earlier ones made. From then on the root
 * widget's events drive the controller: resizing runs the layout, showing takes the focus, and pan
 * gestures go to the trackpad handler. Picker changes fan out to the drawing overlays of both
 * players. Each open button leads through a file panel whose answer arrives later and loads the
 * video into its side.
 */
#include "App/SplitViewController.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "Controls/ui/FilePanels.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Input/ui/TrackpadGestureHandler.h"
#include "Player/ui/ControlPanelFactory.h"
#include "Player/ui/VideoPlayerControlPanel.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ZentuFileKind.h"

#include <QFileDialog>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kSpacing = 8;

// Applies one picker change to the overlays of both players, left first.
template <typename Change>
void forEachOverlay(const QPointer<SplitViewController>& controller, Change change) {
    // Picker callbacks hold the controller weakly, so a change reported after it has gone does
    // nothing.
    if (!controller) {
        return;
    }
    // The players are weak pointers and may be null one by one; a missing player or overlay is
    // skipped and the other side still gets the change.
    for (VideoPlayerView* player : {controller->leftPlayer(), controller->rightPlayer()}) {
        if (player && player->annotationOverlay()) {
            change(*player->annotationOverlay());
        }
    }
}

// A widget without a usable size hint reports a height of zero or less (Qt's invalid size is -1),
// which would collapse the row; the fallback keeps it visible.
int rowHeight(const QWidget* row, int fallback) {
    const int hint = row->sizeHint().height();
    return hint > 0 ? hint : fallback;
}

} // namespace

// The root view: lays the pieces out on every resize and takes focus once shown.
class SplitContainerView : public QWidget {
public:
    explicit SplitContainerView(SplitViewController* controller)
        : m_controller(controller) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Gesture && m_controller) {
            auto* gestures = static_cast<QGestureEvent*>(event);
            if (QGesture* pan = gestures->gesture(Qt::PanGesture)) {
                // Acceptance is set for the pan alone, from whether it scrubbed. Gesture events
                // without a pan fall through to QWidget.
                gestures->setAccepted(pan, m_controller->handlePanGesture(pan));
                return true;
            }
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (m_controller) {
            m_controller->layoutViews();
        }
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (m_controller) {
            m_controller->viewDidAppear();
        }
    }

private:
    QPointer<SplitViewController> m_controller;
};

SplitViewController::SplitViewController(QObject* parent)
    : QObject(parent) {}

SplitViewController::~SplitViewController() {
    // The handlers go before the players they watch; then the view, so the panels find their rows
    // and players already gone.
    m_keyboardHandler.reset();
    // The trackpad handler was given both player pointers, so it must be gone before the view
    // deletes the players.
    m_trackpadHandler.reset();
    // A view that was never put in a window has no parent to delete it. If a window has already
    // deleted it, the pointer is null and the delete does nothing.
    delete m_view.data();
}

QWidget* SplitViewController::openWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Compare Videos"));
    // As a child of the window, the controller lives exactly as long as it: closing deletes the
    // window and the controller with it.
    auto* controller = new SplitViewController(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    QSize size(1280, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Each dimension is limited on its own: with 1366 x 700 available, the window opens at
        // 1280 x 700.
        size = size.boundedTo(screen->availableSize());
    }
    window->resize(size);
    window->show();
    return window;
}

VideoPlayerView* SplitViewController::leftPlayer() const {
    return m_leftPlayer;
}

VideoPlayerView* SplitViewController::rightPlayer() const {
    return m_rightPlayer;
}

MinimalisticToolPicker* SplitViewController::toolPicker() const {
    return m_toolPicker;
}

QPushButton* SplitViewController::openButton(Side side) const {
    return side == Side::left ? m_openLeftButton : m_openRightButton;
}

QWidget* SplitViewController::view() {
    if (!m_view) {
        loadView();
    }
    return m_view;
}

void SplitViewController::loadView() {
    // Set before the setup steps, which use m_view as the parent of everything they create.
    m_view = new SplitContainerView(this);
    setupSplitView();
    setupInputHandlers();
}

void SplitViewController::setupSplitView() {
    // The picker comes before the overlays because its current styles are copied into them below.
    m_toolPicker = new MinimalisticToolPicker(m_view);
    const QPointer<SplitViewController> self(this);
    m_toolPicker->onSelectionChanged = [self](DrawingTool tool) {
        forEachOverlay(self, [tool](AnnotationOverlayView& overlay) {
            // Read before the new tool is set, as the comparison needs the old one. Only going
            // from off to a tool drops the selection; switching between two tools leaves it alone.
            const DrawingTool previous = overlay.currentTool();
            overlay.setCurrentTool(tool);
            if (previous == DrawingTool::off && tool != DrawingTool::off) {
                overlay.deselectAnnotation();
            }
        });
    };
    m_toolPicker->onArrowVariantChanged = [self](ArrowVariant variant) {
        forEachOverlay(self, [variant](AnnotationOverlayView& overlay) { overlay.arrowVariant = variant; });
    };
    m_toolPicker->onLineStyleChanged = [self](LineStyle style) {
        forEachOverlay(self, [style](AnnotationOverlayView& overlay) { overlay.lineStyle = style; });
    };
    m_toolPicker->onCircleStyleChanged = [self](CircleStyle style) {
        forEachOverlay(self, [style](AnnotationOverlayView& overlay) { overlay.circleStyle = style; });
    };

    m_leftPlayer = new VideoPlayerView(m_view);
    m_rightPlayer = new VideoPlayerView(m_view);
    // The picker shows the styles last chosen; the overlays start drawing with those, as the main
    // window's do, not with their own defaults.
    forEachOverlay(self, [self, picker = m_toolPicker.data()](AnnotationOverlayView& overlay) {
        overlay.arrowVariant = picker->arrowVariant;
        overlay.lineStyle = picker->lineStyle;
        overlay.circleStyle = picker->circleStyle;
        // The keyboard comes back to the compare view when a drawing's text edit ends.
        overlay.contentFocusProvider = [self]() -> QWidget* { return self ? self->view() : nullptr; };
    });
    m_openLeftButton = new QPushButton(QStringLiteral("Open Left Video"), m_view);
    m_openRightButton = new QPushButton(QStringLiteral("Open Right Video"), m_view);
    connect(m_openLeftButton, &QPushButton::clicked, this, &SplitViewController::openLeftVideo);
    connect(m_openRightButton, &QPushButton::clicked, this, &SplitViewController::openRightVideo);
    setupControls();
}

void SplitViewController::setupControls() {
    m_leftControlPanel = std::make_unique<VideoPlayerControlPanel>(
        m_leftPlayer, std::make_shared<DefaultControlPanelFactory>());
    m_rightControlPanel = std::make_unique<VideoPlayerControlPanel>(
        m_rightPlayer, std::make_shared<DefaultControlPanelFactory>());
    // Added after the players, the rows lie above them and take their clicks first.
    for (VideoPlayerControlPanel* panel : {m_leftControlPanel.get(), m_rightControlPanel.get()}) {
        // The rows become siblings of the players, so layoutViews can place them in the root
        // view's coordinates, and they are deleted with the root view.
        panel->sliderStack()->setParent(m_view);
        panel->controlStack()->setParent(m_view);
        // Changing a widget's parent hides it, so both rows must be shown again.
        panel->sliderStack()->show();
        panel->controlStack()->show();
    }
    // The rows are not children of the player they cover, so each player is told of the two rows
    // of its own side.
    m_leftPlayer->registerPrioritizedInteractiveOverlay(m_leftControlPanel->sliderStack());
    m_leftPlayer->registerPrioritizedInteractiveOverlay(m_leftControlPanel->controlStack());
    m_rightPlayer->registerPrioritizedInteractiveOverlay(m_rightControlPanel->sliderStack());
    m_rightPlayer->registerPrioritizedInteractiveOverlay(m_rightControlPanel->controlStack());
}

void SplitViewController::setupInputHandlers() {
    m_keyboardHandler = std::make_unique<KeyboardInputHandler>(this, m_view);
    m_keyboardHandler->setupKeyEventMonitoring();
    // Needs both players to exist already. Scrubbing asks this controller, as the router, for its
    // target through activePlayerForInput.
    m_trackpadHandler = std::make_unique<TrackpadGestureHandler>(this, nullptr, m_leftPlayer, m_rightPlayer);
    // Two-finger pans come from touch screens; trackpads scroll instead.
    m_view->grabGesture(Qt::PanGesture);
}

bool SplitViewController::handlePanGesture(QGesture* gesture) {
    return m_trackpadHandler && m_trackpadHandler->handleGesture(gesture);
}

void SplitViewController::layoutViews() {
    // Only the root view is checked. The picker, players, buttons and panels are used unchecked
    // below, so loadView must have built them all before the first resize arrives.
    if (!m_view) {
        return;
    }
    const int width = m_view->width();
    const int height = m_view->height();

    const QSize pickerSize = m_toolPicker->sizeHint();
    m_toolPicker->setGeometry((width - pickerSize.width()) / 2, kSpacing, pickerSize.width(),
                              pickerSize.height());
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A picker 40 high starts
    // at 8 and has its bottom at 47, so the buttons start at 56.
    const int buttonTop = m_toolPicker->geometry().bottom() + 1 + kSpacing;

    // The two players always share the width equally.
    const int leftWidth = width / 2;
    const QRect leftColumn(0, 0, leftWidth, height);
    // The right column takes the remainder, so an odd width leaves no gap: 1281 splits into 640
    // and 641.
    const QRect rightColumn(leftWidth, 0, width - leftWidth, height);

    const auto placeSide = [&](VideoPlayerView* player, QPushButton* button, VideoPlayerControlPanel* panel,
                               const QRect& column) {
        const QSize buttonSize = button->sizeHint();
        // QRect::center() rounds down from the last inner column, so 1 is added. For a column 640
        // wide at 0 it gives 319, the middle becomes 320, and a button 120 wide starts at 260 with
        // 260 free on both sides.
        button->setGeometry(column.center().x() + 1 - buttonSize.width() / 2, buttonTop, buttonSize.width(),
                            buttonSize.height());
        const int playerTop = buttonTop + buttonSize.height() + kSpacing;
        // In a window too short for the picker and buttons the height stops at zero instead of
        // going negative.
        const QRect playerRect(column.left(), playerTop, column.width(), std::max(height - playerTop, 0));
        player->setGeometry(playerRect);

        QWidget* controls = panel->controlStack();
        QWidget* slider = panel->sliderStack();
        const int controlHeight = rowHeight(controls, 30);
        // An invalid hint counts as zero, and a row wider than its player is cut to the player's
        // width.
        const int controlWidth = std::min(std::max(controls->sizeHint().width(), 0), playerRect.width());
        // The rows stack upwards from the player's lower edge. With that edge at 720, a control
        // row 30 high starts at 682 and a slider 20 high above it at 654.
        const int controlTop = playerRect.top() + playerRect.height() - kSpacing - controlHeight;
        controls->setGeometry(playerRect.center().x() + 1 - controlWidth / 2, controlTop, controlWidth,
                              controlHeight);
        const int sliderHeight = rowHeight(slider, 20);
        slider->setGeometry(playerRect.left() + kSpacing, controlTop - kSpacing - sliderHeight,
                            std::max(playerRect.width() - 2 * kSpacing, 0), sliderHeight);
    };
    placeSide(m_leftPlayer, m_openLeftButton, m_leftControlPanel.get(), leftColumn);
    placeSide(m_rightPlayer, m_openRightButton, m_rightControlPanel.get(), rightColumn);
}

void SplitViewController::viewDidAppear() {
    const QPointer<SplitViewController> self(this);
    // Focus waits for the next turn of the event loop, when the show event has been handled. The
    // window may have been hidden again by then, so its visibility is checked first.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_view && self->m_view->window()->isVisible()) {
            self->m_view->setFocus(Qt::OtherFocusReason);
        }
    });
}

void SplitViewController::openLeftVideo() {
    openVideo(Side::left);
}

void SplitViewController::openRightVideo() {
    openVideo(Side::right);
}

void SplitViewController::openVideo(Side side) {
    const QString title =
        side == Side::left ? QStringLiteral("Open Left Video") : QStringLiteral("Open Right Video");
    const QPointer<SplitViewController> self(this);
    // The file panel can outlive this controller, so the answer holds it weakly and looks the
    // player up by side only when it arrives. A cancelled panel or an empty URL leaves the side as
    // it was.
    const auto completion = [self, side](std::optional<QUrl> url) {
        if (!self || !url || url->isEmpty()) {
            return;
        }
        VideoPlayerView* player = side == Side::left ? self->m_leftPlayer : self->m_rightPlayer;
        if (player) {
            player->loadVideo(*url, std::nullopt, false, std::nullopt);
        }
    };
    const QStringList extensions = ZentuFileKind::openPanelVideoTypes();
    if (openPanelPresenter) {
        openPanelPresenter(title, extensions, completion);
    } else {
        presentOpenPanel(title, extensions, completion);
    }
}

void SplitViewController::presentOpenPanel(const QString& title, const QStringList& extensions,
                                           std::function<void(std::optional<QUrl>)> completion) {
    // The extensions become one filter: "mp4" and "mov" give "Videos (*.mp4 *.mov)".
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // Free-standing, like a panel begun without a parent window; it goes when it closes.
    auto* dialog = new QFileDialog(nullptr, title, QString(),
                                   QStringLiteral("Videos (") + patterns.join(' ') + QStringLiteral(")"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    FilePanels::prepare(*dialog);
    // Both accepting and cancelling end in this signal, so the completion also hears of a cancel.
    // The result is tested as well as the list, because a cancelled dialog may still have a
    // selection.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        completion(result == QDialog::Accepted && !urls.isEmpty() ? std::optional<QUrl>(urls.first())
                                                                  : std::nullopt);
    });
    // Does not block: the caller continues at once and the answer comes through the signal above.
    dialog->show();
}

VideoControlActions* SplitViewController::activePlayerForInput() {
    VideoPlayerView* left = m_leftPlayer;
    VideoPlayerView* right = m_rightPlayer;
    // Hovering outranks loaded media: with a video only on the left and the pointer over the empty
    // right player, the right one is returned.
    if (left && left->playerState.isHovered) {
        return left;
    }
    if (right && right->playerState.isHovered) {
        return right;
    }
    if (left && left->playerState.isMediaLoaded) {
        return left;
    }
    if (right && right->playerState.isMediaLoaded) {
        return right;
    }
    return nullptr;
}
