/*
 * Shows a running recording as a tray icon or, without a tray, a small window, and measures its
 * length with the pauses taken out. show() builds the menu, picks one of the two displays and
 * starts the clock and a timer. The timer and setPaused() both go through refresh(), which pushes
 * the same elapsed time and pause state to the menu header and to the display in use. m_menu
 * doubles as the mark of being shown: show() returns early when it is set, setPaused() when it is
 * not.
 */
#include "Recording/ui/RecordingStatusItem.h"

#include "Utilities/SystemColors.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

// One pulse takes two ticks, 500 ms bright and 500 ms dim. The clock text is renewed at the same
// pace.
constexpr int kRefreshMs = 500;
constexpr double kDimOpacity = 0.35;

// The red dot, or the pause symbol, at `size` pixels.
QPixmap stateImage(bool paused, double opacity, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::red());
    // The shapes are laid out on a 16 unit grid and scaled. At size 32 a unit is 2 pixels, so the
    // dot is 20 pixels across and starts at 6, 6. The pause bars span 4 to 7 and 9 to 12, even
    // about the middle at 8.
    const double unit = size / 16.0;
    if (paused) {
        painter.drawRoundedRect(QRectF(4 * unit, 3 * unit, 3 * unit, 10 * unit), unit, unit);
        painter.drawRoundedRect(QRectF(9 * unit, 3 * unit, 3 * unit, 10 * unit), unit, unit);
    } else {
        painter.drawEllipse(QRectF(3 * unit, 3 * unit, 10 * unit, 10 * unit));
    }
    return pixmap;
}

// The item without a status area: dot and clock in a small dark window; a click opens the menu.
class StatusWindow : public QWidget {
public:
    explicit StatusWindow(QMenu* menu)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus)
        , m_menu(menu) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setProperty(RecordingStatusItem::kCaptureExcludedProperty, true);
        setWindowTitle(QStringLiteral("Zentu Recording"));
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        font.setStyleHint(QFont::Monospace);
        setFont(font);
        resize(96, 26);
    }

    void setState(const QString& text, bool paused, double opacity) {
        m_text = text;
        m_paused = paused;
        m_opacity = opacity;
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(28, 28, 30, 235));
        painter.drawRoundedRect(rect(), 6, 6);
        // The 16 pixel image has 5 pixels above and below it in the 26 pixel window and ends at x
        // = 22, just before the text at 24.
        painter.drawPixmap(QRect(6, 5, 16, 16), stateImage(m_paused, m_opacity, 16));
        painter.setPen(SystemColors::label());
        painter.drawText(rect().adjusted(24, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (m_menu)
            m_menu->popup(event->globalPosition().toPoint());
    }

private:
    // Not owned: the pointer turns null when the menu is deleted, and a press then does nothing.
    QPointer<QMenu> m_menu;
    QString m_text;
    bool m_paused = false;
    double m_opacity = 1.0;
};

} // namespace

// Only differences between readings are used, so the clock's starting point does not matter, and a
// change of the system time does not shift the elapsed time.
RecordingStatusItem::RecordingStatusItem()
    : clock([] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }) {}

// hide() leaves the menu to the event loop, so the menu can outlive this object. m_lifetime ends
// with the members, and a choice still queued then finds it expired.
RecordingStatusItem::~RecordingStatusItem() {
    hide();
}

// The fraction is cut off, not rounded: 207.9 gives " 03:27 ". Two digits are a minimum width, so
// 6000 gives " 100:00 ", and a negative time counts as zero.
QString RecordingStatusItem::title(double elapsedSeconds) {
    const long long whole = static_cast<long long>(std::max(0.0, elapsedSeconds));
    return QStringLiteral(" %1:%2 ")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingStatusItem::headerTitle(double elapsedSeconds, bool paused) {
    return (paused ? QStringLiteral("Paused") : QStringLiteral("Elapsed")) + QStringLiteral("  ") +
           title(elapsedSeconds).trimmed();
}

double RecordingStatusItem::now() const {
    return clock ? clock() : 0.0;
}

bool RecordingStatusItem::isShown() const {
    return m_menu != nullptr;
}

QWidget* RecordingStatusItem::fallbackWindow() const {
    return m_window.get();
}

QString RecordingStatusItem::headerText() const {
    return m_headerAction ? m_headerAction->text() : QString();
}

double RecordingStatusItem::currentElapsed() const {
    if (!m_recordingStart)
        return 0;
    if (elapsedProvider) {
        // A missing, infinite or NaN length falls through to the wall clock below.
        if (const std::optional<double> length = elapsedProvider(); length && std::isfinite(*length))
            return std::max(0.0, *length);
    }
    const double current = now();
    // A pause in progress is not in m_totalPaused yet, so it is subtracted separately. Started at
    // 100 with 5 s of earlier pauses, paused at 130 and read at 140: 140 - 100 - 5 - 10 = 25. The
    // result stands still during a pause, as both the current time and the pause grow together.
    const double pausing = m_pauseStart ? current - *m_pauseStart : 0;
    return std::max(0.0, current - *m_recordingStart - m_totalPaused - pausing);
}

void RecordingStatusItem::show() {
    if (m_menu)
        return;
    m_menu = std::make_unique<QMenu>();
    m_menu->setProperty(kCaptureExcludedProperty, true);
    m_headerAction = m_menu->addAction(headerTitle(0, false));
    m_headerAction->setEnabled(false);
    m_menu->addSeparator();
    m_pauseAction = m_menu->addAction(QStringLiteral("Pause Recording"));
    QAction* discard = m_menu->addAction(QStringLiteral("Discard Recording"));
    QAction* stop = m_menu->addAction(QStringLiteral("Stop Recording"));
    // Each choice is reported after the menu has closed: a callback may end this item.
    std::weak_ptr<int> alive = m_lifetime;
    // Takes the address of the callback member, so a callback installed or replaced after show()
    // is the one that runs. That address is valid only while this item exists, which is why the
    // lifetime is checked before it is read.
    auto report = [alive](std::function<void()>* callback) {
        return [alive, callback] {
            if (!alive.expired() && *callback)
                (*callback)();
        };
    };
    QObject::connect(m_pauseAction, &QAction::triggered, m_menu.get(), report(&onPauseToggle),
                     Qt::QueuedConnection);
    QObject::connect(discard, &QAction::triggered, m_menu.get(), report(&onDiscard), Qt::QueuedConnection);
    QObject::connect(stop, &QAction::triggered, m_menu.get(), report(&onStop), Qt::QueuedConnection);
    // Opening and closing are reported directly, not queued like the choices above.
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), report(&onMenuOpen));
    QObject::connect(m_menu.get(), &QMenu::aboutToHide, m_menu.get(), report(&onMenuClose));

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        // The tray icon does not take ownership of the menu, so hide() removes the icon before it
        // lets the menu go.
        m_tray->setContextMenu(m_menu.get());
        QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_menu.get(),
                         [menu = m_menu.get()](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger)
                                 menu->popup(QCursor::pos());
                         });
        m_tray->show();
    } else {
        auto window = std::make_unique<StatusWindow>(m_menu.get());
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // At the top edge, three quarters across: in a maximised window's menu strip right of its
            // menus, clear of the buttons the panes keep in their top right corners (an always-on-top
            // window there covered the tag pane's close button).
            const QRect area = screen->availableGeometry();
            // Centres the window on the three-quarter mark: on an area from 0 to 1920 that is
            // 1440, less half of 96, so its left edge is at 1392.
            window->move(area.left() + area.width() * 3 / 4 - window->width() / 2, area.top());
        }
        window->show();
        m_window = std::move(window);
    }
    m_recordingStart = now();
    m_pauseStart.reset();
    m_totalPaused = 0;
    m_paused = false;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kRefreshMs);
    // The timer belongs to this item and is destroyed in hide(), so no tick arrives with a stale
    // `this`.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        m_pulseDim = !m_pulseDim;
        refresh();
    });
    m_timer->start();
    // Draws the first state now instead of at the first tick half a second later.
    refresh();
}

void RecordingStatusItem::setPaused(bool paused) {
    if (!m_menu)
        return;
    // Only a real change of state touches the times. A repeated pause would otherwise move
    // m_pauseStart forward and count the first part of the pause as recorded.
    if (paused && !m_paused) {
        m_pauseStart = now();
        m_paused = true;
    } else if (!paused && m_paused) {
        if (m_pauseStart)
            m_totalPaused += now() - *m_pauseStart;
        m_pauseStart.reset();
        m_paused = false;
    }
    m_pauseAction->setText(paused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording"));
    m_pulseDim = false;
    refresh();
}

void RecordingStatusItem::refresh() {
    const double elapsed = currentElapsed();
    const double opacity = !m_paused && m_pulseDim ? kDimOpacity : 1.0; // steady while paused
    if (m_headerAction)
        m_headerAction->setText(headerTitle(elapsed, m_paused));
    if (m_tray) {
        m_tray->setIcon(QIcon(stateImage(m_paused, opacity, 32)));
        m_tray->setToolTip((m_paused ? QStringLiteral("Recording paused") : QStringLiteral("Recording")) +
                           title(elapsed));
    }
    // The cast relies on show() being the one place that sets m_window, and it stores a
    // StatusWindow there.
    if (auto* window = static_cast<StatusWindow*>(m_window.get()))
        window->setState(title(elapsed), m_paused, opacity);
}

// Does no harm when nothing is shown: the resets find empty members and the menu part is skipped.
void RecordingStatusItem::hide(const std::optional<QString>&) {
    m_timer.reset();
    m_recordingStart.reset();
    m_pauseStart.reset();
    m_totalPaused = 0;
    m_paused = false;
    m_tray.reset();
    m_window.reset();
    // Both actions belong to the menu, so these pointers must not outlast it.
    m_headerAction = nullptr;
    m_pauseAction = nullptr;
    if (m_menu) {
        QMenu* menu = m_menu.release();
        // Closing an open menu emits aboutToHide, so onMenuClose can run inside this call. By then
        // m_menu is empty and isShown() already answers false.
        menu->hide();
        menu->deleteLater(); // it may be the sender of the choice that ended the recording
    }
}
