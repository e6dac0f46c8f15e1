#pragma once

#include <QAbstractButton>

// The playback speed shown in the control bar while it is not 1×: "0.5×", "2×", "4×" on a small
// orange plate. Hidden at normal speed. A click asks for the speed menu (onClicked of the owner).
// Main thread.
class PlaybackRateBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlaybackRateBadge(QWidget* parent = nullptr);

    // Shows `rate` (hidden at 1× and for a rate that is not a positive number).
    void showRate(float rate);
    // The text for a rate: "2×", "0.5×", "1.25×".
    static QString textFor(float rate);
    QColor plateColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
