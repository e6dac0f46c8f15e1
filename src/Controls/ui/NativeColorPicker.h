#pragma once

#include <QColor>
#include <QColorDialog>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// What a picked colour is for.
enum class ColorSelectionMode { fillColor, textColor };
// Whether the panel offers an opacity control; without one every picked colour is opaque.
enum class ColorPanelAlpha { hidden, shown };

// Opens the application's one colour panel beside a control, starting from a given colour, and
// reports every colour the user picks in it, live, with what the colour is for. Each owner keeps
// one picker. The panel has one owner at a time: showing it for another picker detaches the
// previous one, so a pick never recolours another control's item. The initial colour is not
// reported. OK, or closing the panel, reports nothing: the last colour reported stays the picked
// one; Cancel (or Escape) reports the initial colour again when another was picked.
class NativeColorPicker : public QObject {
    Q_OBJECT
public:
    explicit NativeColorPicker(QObject* parent = nullptr);
    ~NativeColorPicker() override;

    void show(QWidget* anchor, const QColor& initialColor, ColorSelectionMode mode,
              ColorPanelAlpha alpha = ColorPanelAlpha::hidden);

    // True while this picker observes the panel.
    bool isShowing() const { return m_colorPanel != nullptr; }
    // Shows another colour in the open panel without reporting it (the owner now colours another
    // item); nothing while the panel is not this picker's.
    void retint(const QColor& color);
    bool isRebinding() const { return m_isRebinding; }
    // Closes the panel when it is this picker's; reports nothing.
    void closePanel();
    ColorSelectionMode currentMode() const { return m_currentMode; }
    QWidget* anchorButton() const { return m_anchorButton; }

    // The shared colour panel, created on first use (live updates; the opacity control only while
    // a picker shows it with ColorPanelAlpha::shown).
    static QColorDialog* sharedColorPanel();

    std::function<void(const QColor&, ColorSelectionMode)> onColorSelected;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void colorPanelColorChanged(const QColor& color);
    void colorPanelWillClose();
    void positionColorPanel(QColorDialog* panel, QWidget* anchor);
    void removeObservations();

    QPointer<QColorDialog> m_colorPanel;
    QPointer<QWidget> m_anchorButton;
    ColorSelectionMode m_currentMode = ColorSelectionMode::fillColor;
    QList<QMetaObject::Connection> m_observations;
    bool m_isRebinding = false;
    QColor m_initialColor;
    bool m_picked = false;    // a colour was reported since the panel was shown
    bool m_cancelled = false; // Cancel or Escape closes the panel
};
