#include "Controls/ui/NativeColorPicker.h"

#include "Controls/ColorPanelPlacement.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>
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
        g_sharedPanel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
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
    positionColorPanel(panel, anchor);

    m_observations << connect(panel, &QColorDialog::currentColorChanged, this,
                              &NativeColorPicker::colorPanelColorChanged);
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
    if (onColorSelected) {
        onColorSelected(color, m_currentMode);
    }
}

bool NativeColorPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_colorPanel && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        colorPanelWillClose();
    }
    return QObject::eventFilter(watched, event);
}

void NativeColorPicker::colorPanelWillClose() {
    removeObservations();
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
