#pragma once

#include "Controls/ui/FocusableButton.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <vector>

class CustomStyledTextField;
class KeyboardShortcutRecorderField;
class QComboBox;
class QLabel;
class QPushButton;
class SegmentedControl;

// A colour button of the tag editor: a rounded swatch of its colour with a caption ("Fill", "Text")
// in white or dark grey, whichever reads on it.
class ColorSwatchButton : public FocusableButton {
    Q_OBJECT
public:
    ColorSwatchButton(const QString& caption, QWidget* parent = nullptr);

    void setSwatch(const QColor& background, const QColor& border);
    QColor swatchColor() const { return m_background; }
    QColor borderColor() const { return m_border; }
    QColor captionColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
    QColor m_border;
};

// The floating "Tag Editor" panel of the build canvas: its controls in a fixed column 144 points
// wide, the sections a button's kind shows, and the Tab ring through the visible controls. It
// swallows presses on its background so they never reach the canvas underneath. What the controls
// do is the canvas's (BuildModeView); the panel only lays them out. Main thread.
class EditingPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 144;
    static constexpr int kMargin = 10;

    explicit EditingPanelView(QWidget* parent = nullptr);

    CustomStyledTextField* labelTextField() const { return m_labelTextField; }
    KeyboardShortcutRecorderField* shortcutRecorderField() const { return m_shortcutRecorderField; }
    CustomStyledTextField* orderTextField() const { return m_orderTextField; }
    QComboBox* labelAssignmentModePopup() const { return m_labelAssignmentModePopup; }
    SegmentedControl* behaviorSegment() const { return m_behaviorSegment; }
    SegmentedControl* kindSegment() const { return m_kindSegment; }
    CustomStyledTextField* leadTimeTextField() const { return m_leadTimeTextField; }
    CustomStyledTextField* lagTimeTextField() const { return m_lagTimeTextField; }
    ColorSwatchButton* colorButton() const { return m_colorButton; }
    ColorSwatchButton* textColorButton() const { return m_textColorButton; }
    QLabel* influencesLabel() const { return m_influencesLabel; }
    QPushButton* influencesPopup() const { return m_influencesPopup; }
    QLabel* influencedByLabel() const { return m_influencedByLabel; }
    QPushButton* influencedByPopup() const { return m_influencedByPopup; }

    // The heading and pop-up of the label mode; the headings, labels and fields of behaviour and timing.
    const std::vector<QWidget*>& labelModeSectionViews() const { return m_labelModeSection; }
    const std::vector<QWidget*>& behaviorSectionViews() const { return m_behaviorSection; }
    const std::vector<QWidget*>& timingSectionViews() const { return m_timingSection; }

    // A label button shows "Label Mode" and hides "Behavior" and "Timing (seconds)"; a tag button the
    // other way round. The link section always shows.
    void updateForKind(bool isLabel);
    bool showsLabelSections() const { return m_isLabel; }
    // The height the column needs for the current kind.
    int fittingHeight() const;
    // A link pop-up's face: one link a line ("none" without links), so every link shows whole in the
    // narrow column; a line too long even alone ends in "…" and the tooltip holds them all. A shown
    // panel grows or shrinks downwards to fit.
    void setLinkFace(QPushButton* popup, const QStringList& lines);

    // The controls in Tab order, without those hidden now.
    std::vector<QWidget*> editorTabChain() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    int layoutControls(bool apply);
    bool handleTab(QWidget* from, bool backwards);
    bool pressFocusedControl(QObject* focused);

    QLabel* m_title = nullptr;
    SegmentedControl* m_kindSegment = nullptr;
    QLabel* m_detailsHeading = nullptr;
    CustomStyledTextField* m_labelTextField = nullptr;
    QLabel* m_shortcutLabel = nullptr;
    KeyboardShortcutRecorderField* m_shortcutRecorderField = nullptr;
    QLabel* m_orderLabel = nullptr;
    CustomStyledTextField* m_orderTextField = nullptr;
    QLabel* m_labelModeHeading = nullptr;
    QComboBox* m_labelAssignmentModePopup = nullptr;
    QLabel* m_behaviorHeading = nullptr;
    SegmentedControl* m_behaviorSegment = nullptr;
    QLabel* m_timingHeading = nullptr;
    QLabel* m_leadLabel = nullptr;
    CustomStyledTextField* m_leadTimeTextField = nullptr;
    QLabel* m_lagLabel = nullptr;
    CustomStyledTextField* m_lagTimeTextField = nullptr;
    QLabel* m_colorsHeading = nullptr;
    ColorSwatchButton* m_colorButton = nullptr;
    ColorSwatchButton* m_textColorButton = nullptr;
    QLabel* m_influencesLabel = nullptr;
    QPushButton* m_influencesPopup = nullptr;
    QLabel* m_influencedByLabel = nullptr;
    QPushButton* m_influencedByPopup = nullptr;

    std::vector<QWidget*> m_labelModeSection;
    std::vector<QWidget*> m_behaviorSection;
    std::vector<QWidget*> m_timingSection;
    bool m_isLabel = false;
};
