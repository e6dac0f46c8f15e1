#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

// A short message over a view for a few seconds: why a command the user gave did nothing. A host has
// at most one; a new message replaces the one on screen and starts its time again. It passes every
// mouse event on to the view below. Main thread only.
class TransientNotice : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShownMs = 3000;

    // Shows `text` (plain text) centred near the bottom of `host` for `shownMs`; null when there is
    // no host.
    static TransientNotice* show(QWidget* host, const QString& text, int shownMs = kShownMs);
    // The notice shown over `host` now, or null.
    static TransientNotice* current(const QWidget* host);
    // Keeps the notices of `host` clear of a band of `pixels` along its bottom edge (controls that
    // sit over the host there).
    static void setBottomInset(QWidget* host, int pixels);

private:
    explicit TransientNotice(QWidget* host);
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTimer m_hideTimer;
};
