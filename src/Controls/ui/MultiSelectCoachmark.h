#pragma once

#include <QString>

class QDialog;
class QWidget;

// A one-time hint that teaches how to select several clips on the timeline, shown as a small sheet
// on the window the first time the user selects an instance on a row with two or more instances
// of its button. "Got it" dismisses it for good (kept in the user's settings); closing it any other
// way lets it come back at the next such selection. At most one is on screen.
class MultiSelectCoachmark {
public:
    static inline const QString kDismissedKey = QStringLiteral("zentu.coachmark.multiSelect.dismissed");
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 170;

    // Shows the hint on `view`'s window when it is due: not dismissed before, none on screen, and
    // the view inside a window.
    static void showIfNeeded(QWidget* view);

    // The sheet on screen, or null.
    static QDialog* liveController();

private:
    friend class CoachmarkContentView;
    // Records the dismissal, then fades the sheet out and ends it.
    static void dismiss();
};
