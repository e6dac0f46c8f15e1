#pragma once

#include <QWidget>

#include <memory>

class QVariantAnimation;

// The round "RECORDING IN" panel shown over the window for the three seconds before a screen
// recording begins: one large number at a time and a ring that empties in one second. It floats
// above the window, lets clicks through, never takes the focus, and is left out of the recording.
// The owner calls showNumber() with 3, 2 and 1 a second apart and hides the panel at the end. Main
// thread.
class RecordingCountdownOverlay : public QWidget {
public:
    static constexpr int kDiameter = 200;
    static constexpr int kRingInset = 10;
    static constexpr int kRingWidth = 5;

    // Centred on `window`'s frame (title bar included); not shown yet.
    explicit RecordingCountdownOverlay(QWidget* window);
    ~RecordingCountdownOverlay() override;

    // Shows `number`, restarts the ring (full, empty after 1 s) and brings the panel to the front.
    void showNumber(int number);
    int number() const { return m_number; }
    // What is left of the ring, 1 (full) to 0 (empty), and the number's opacity.
    double ringFraction() const { return m_ringFraction; }
    double numberOpacity() const { return m_numberOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number = 0;
    double m_ringFraction = 1.0;
    double m_numberOpacity = 1.0;
    std::unique_ptr<QVariantAnimation> m_ring;
    std::unique_ptr<QVariantAnimation> m_pop;
};
