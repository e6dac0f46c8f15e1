/*
 * Runs a single shared tooltip panel. A request first cancels the previous one, then waits on a
 * single-shot timer; when that fires, the text is measured, the panel is placed under the
 * requesting view, and that view and its window are watched through event filters. Those filters,
 * the view's destruction and a change of application state lead back to cancel(), so the timer,
 * the pending view, the observers and the panel are reset together.
 */
#include "Controls/ui/FastTooltipWindow.h"

#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace {

FastTooltipWindow* g_shared = nullptr;

// The panel: a rounded plate in the window background colour with a hairline border.
class TooltipPanel : public QWidget {
public:
    // The panel takes neither focus nor mouse input: activating it would deactivate the source
    // window, which eventFilter() treats as a reason to dismiss. The size set here is only a
    // starting value, as showPending() sets the geometry before each show.
    TooltipPanel()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(100, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SystemColors::color(SystemColors::Name::windowBackground);
        fill.setAlphaF(0.97f);
        QPainterPath path;
        // A 0.5 wide pen centred on a path inset by 0.25 covers the outermost half unit, from 0 to
        // 0.5, so the widget's edge does not clip the hairline.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
        painter.fillPath(path, fill);
        painter.setPen(QPen(SystemColors::separator(), 0.5));
        painter.drawPath(path);
    }
};

} // namespace

FastTooltipWindow& FastTooltipWindow::shared() {
    if (!g_shared) {
        g_shared = new FastTooltipWindow();
        // Widgets must go before the application object does.
        qAddPostRoutine([] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    return *g_shared;
}

FastTooltipWindow::FastTooltipWindow()
    : m_window(std::make_unique<TooltipPanel>()) {
    m_label = new QLabel(m_window.get());
    QFont font = m_label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    m_label->setFont(font);
    m_label->setTextFormat(Qt::PlainText);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::label());
    m_label->setPalette(palette);
    m_label->setAutoFillBackground(false);
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(kDelayMs);
    connect(&m_pendingTimer, &QTimer::timeout, this, &FastTooltipWindow::showPending);
}

FastTooltipWindow::~FastTooltipWindow() {
    removeDismissObservers();
}

void FastTooltipWindow::schedule(const QString& text, QWidget* view) {
    // Cancelling first makes a repeated request restart the delay: with calls at 0 ms and 300 ms,
    // only the second text appears, at about 750 ms.
    cancel();
    if (text.isEmpty()) {
        return;
    }
    m_pendingText = text;
    m_pendingView = view;
    m_pendingTimer.start();
}

void FastTooltipWindow::cancel() {
    m_pendingTimer.stop();
    m_pendingView.clear();
    removeDismissObservers();
    hideWindow();
}

bool FastTooltipWindow::isShown() const {
    return m_window->isVisible();
}

QString FastTooltipWindow::text() const {
    return m_label->text();
}

void FastTooltipWindow::showPending() {
    // The member is cleared before the checks, so the early return leaves no pending view behind.
    // The view may have been destroyed, or its window hidden, during the delay.
    QPointer<QWidget> view = m_pendingView;
    m_pendingView.clear();
    if (!view || !view->window() || !view->window()->isVisible()) {
        return;
    }
    m_label->setText(m_pendingText);
    const QSize labelSize = m_label->sizeHint();
    const int width = labelSize.width() + 12;
    const int height = labelSize.height() + 6;
    m_label->setGeometry(6, 3, labelSize.width(), labelSize.height());
    // The panel has no parent widget, so it is placed in global coordinates. A label of 80 × 14
    // gives a panel of 92 × 20; under a view 100 wide and 24 high at (200, 300) it lands at x =
    // 200 + 50 - 46 = 204 and y = 328.
    const QRect source(view->mapToGlobal(QPoint(0, 0)), view->size());
    const int x = static_cast<int>(std::lround(source.x() + source.width() / 2.0 - width / 2.0));
    const int y = source.y() + source.height() + 4;
    m_window->setGeometry(x, y, width, height);
    m_window->show();
    m_window->raise();
    installDismissObservers(view);
}

void FastTooltipWindow::installDismissObservers(QWidget* view) {
    removeDismissObservers();
    m_currentSourceView = view;
    view->installEventFilter(this);
    // The weak pointer would go null by itself but leave the panel on screen, so destruction needs
    // its own connection.
    m_sourceDestroyedConnection = connect(view, &QObject::destroyed, this, [this] { cancel(); });
    // A view that is itself a window gets one filter only; m_observedWindow then stays null.
    if (QWidget* window = view->window(); window && window != view) {
        m_observedWindow = window;
        window->installEventFilter(this);
    }
    m_applicationStateConnection =
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) {
                cancel();
            }
        });
}

void FastTooltipWindow::removeDismissObservers() {
    if (m_currentSourceView) {
        m_currentSourceView->removeEventFilter(this);
    }
    if (m_observedWindow) {
        m_observedWindow->removeEventFilter(this);
    }
    disconnect(m_applicationStateConnection);
    disconnect(m_sourceDestroyedConnection);
    m_currentSourceView.clear();
    m_observedWindow.clear();
}

void FastTooltipWindow::hideWindow() {
    if (m_window->isVisible()) {
        m_window->hide();
    }
}

bool FastTooltipWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool isSource = watched == m_currentSourceView;
    const bool isWindow = watched == m_observedWindow;
    if (isSource || isWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
            cancel();
            break;
        case QEvent::Close:
        case QEvent::WindowDeactivate:
            // When the event is not from the observed window it came from the source view, so the
            // pointer is set here. Close and deactivation of a plain child view are ignored.
            if (isWindow || m_currentSourceView->isWindow()) {
                cancel();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
