#pragma once

#include <QWidget>

class DynamicSlider;
class QLabel;

// A zoom slider framed by a "−" label on its left and a "+" label on its right, 3 px from it. The
// labels are text only and do not react to clicks. The group takes the slider over as its child.
class ZoomSliderGroup : public QWidget {
    Q_OBJECT
public:
    // The width the two labels and their gaps add to the slider's.
    static constexpr int kLabelsExtraWidth = 22;

    explicit ZoomSliderGroup(DynamicSlider* slider, QWidget* parent = nullptr);

    DynamicSlider* slider() const { return m_slider; }
    QLabel* minusLabel() const { return m_minusLabel; }
    QLabel* plusLabel() const { return m_plusLabel; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    QLabel* m_minusLabel;
    QLabel* m_plusLabel;
    DynamicSlider* m_slider;
};
