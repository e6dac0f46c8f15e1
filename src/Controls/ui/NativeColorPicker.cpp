#include "Controls/ui/NativeColorPicker.h"

#include "Controls/ColorPanelPlacement.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

namespace {

QColorDialog* g_sharedPanel = nullptr;
// The picker the panel reports to; at most one.
NativeColorPicker* g_panelOwner = nullptr;

} // namespace

NativeColorPicker::NativeColorPicker(QObject* parent)
    : QObject(parent) {}

NativeColorPicker::~NativeColorPicker() {
    removeObservations();
}

QColorDialog* NativeColorPicker::sharedColorPanel() {
    if (!g_sharedPanel) {
        g_sharedPanel = new QColorDialog();
        // OK keeps the colour picked; Cancel (or Escape) gives back the one the panel started from.
        g_sharedPanel->setOptions(QColorDialog::DontUseNativeDialog);
        g_sharedPanel->setWindowTitle(QStringLiteral("Colors"));
        // Widgets must go before the application object does.
        qAddPostRoutine([] {
            delete g_sharedPanel;
            g_sharedPanel = nullptr;
        });
    }
    return g_sharedPanel;
}

void NativeColorPicker::show(QWidget* anchor, const QColor& initialColor, ColorSelectionMode mode,
                             ColorPanelAlpha alpha) {
    if (g_panelOwner && g_panelOwner != this) {
        g_panelOwner->removeObservations();
    }
    // No observation while the initial colour goes in, so it is not reported as a pick.
    removeObservations();
    m_anchorButton = anchor;
    m_currentMode = mode;
    QColorDialog* panel = sharedColorPanel();
    m_colorPanel = panel;
    g_panelOwner = this;

    const bool showsAlpha = alpha == ColorPanelAlpha::shown;
    panel->setOption(QColorDialog::ShowAlphaChannel, showsAlpha);
    QColor start = initialColor;
    if (!showsAlpha) {
        start.setAlphaF(1.0f);
    }
    panel->setCurrentColor(start);
    m_initialColor = start;
    m_picked = false;
    m_cancelled = false;
    positionColorPanel(panel, anchor);

    m_observations << connect(panel, &QColorDialog::currentColorChanged, this,
                              &NativeColorPicker::colorPanelColorChanged);
    // Cancel, before the panel closes (closing it otherwise keeps the colour picked).
    if (auto* buttons = panel->findChild<QDialogButtonBox*>())
        m_observations << connect(buttons, &QDialogButtonBox::rejected, this, [this] { m_cancelled = true; });
    panel->installEventFilter(this);

    panel->show();
    panel->raise();
    panel->activateWindow();
}

void NativeColorPicker::positionColorPanel(QColorDialog* panel, QWidget* anchor) {
    if (!anchor || anchor->isWindow()) {
        return; // not in a window: the panel stays where it was
    }
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    panel->ensurePolished();
    const QSize size = panel->isVisible() ? panel->frameGeometry().size() : panel->sizeHint();
    std::optional<QRect> visibleFrame;
    if (QScreen* screen = anchor->screen()) {
        visibleFrame = screen->availableGeometry();
    }
    panel->move(ColorPanelPlacement::origin(anchorRect, size, visibleFrame));
}

void NativeColorPicker::retint(const QColor& color) {
    if (!m_colorPanel) {
        return;
    }
    m_isRebinding = true;
    QColor shown = color;
    if (!m_colorPanel->testOption(QColorDialog::ShowAlphaChannel)) {
        shown.setAlphaF(1.0f);
    }
    m_colorPanel->setCurrentColor(shown);
    m_isRebinding = false;
}

void NativeColorPicker::closePanel() {
    if (!m_colorPanel) {
        return;
    }
    QPointer<QColorDialog> panel = m_colorPanel;
    removeObservations();
    panel->hide();
}

void NativeColorPicker::colorPanelColorChanged(const QColor& color) {
    if (m_isRebinding) {
        return;
    }
    m_picked = true;
    if (onColorSelected) {
        onColorSelected(color, m_currentMode);
    }
}

bool NativeColorPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_colorPanel && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_cancelled = true;
    }
    if (watched == m_colorPanel && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        colorPanelWillClose();
    }
    return QObject::eventFilter(watched, event);
}

void NativeColorPicker::colorPanelWillClose() {
    // Cancel: the item takes back the colour it had when the panel opened.
    const bool cancelled = m_cancelled && m_picked;
    const QColor initial = m_initialColor;
    const ColorSelectionMode mode = m_currentMode;
    removeObservations();
    if (cancelled && onColorSelected) {
        onColorSelected(initial, mode);
    }
}

void NativeColorPicker::removeObservations() {
    for (const auto& connection : std::as_const(m_observations)) {
        disconnect(connection);
    }
    m_observations.clear();
    if (m_colorPanel) {
        m_colorPanel->removeEventFilter(this);
    }
    m_colorPanel.clear();
    m_anchorButton.clear();
    if (g_panelOwner == this) {
        g_panelOwner = nullptr;
    }
}
