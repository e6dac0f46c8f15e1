#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QLabel;
class QWidget;

// The one quick tooltip of the application: shown 0.45 s after a view asks for it, centred 4 px
// below that view, and hidden when the view cancels it, when the view or its window moves, resizes,
// closes or loses activation, or when the application goes inactive. Main thread only.
class FastTooltipWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 450;

    // Created on first use; destroyed with the application object.
    static FastTooltipWindow& shared();

    // Hides whatever shows or waits, then shows `text` for `view` after the delay; an empty text
    // only hides. The view is held weakly.
    void schedule(const QString& text, QWidget* view);
    // Hides the tooltip and drops a pending one.
    void cancel();

    bool isShown() const;
    bool isPending() const { return m_pendingTimer.isActive(); }
    QString text() const;
    // The tooltip panel itself (for placement checks).
    QWidget* window() const { return m_window.get(); }
    QWidget* currentSourceView() const { return m_currentSourceView; }

    ~FastTooltipWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FastTooltipWindow();
    void showPending();
    void installDismissObservers(QWidget* view);
    void removeDismissObservers();
    void hideWindow();

    std::unique_ptr<QWidget> m_window;
    QLabel* m_label = nullptr;
    QTimer m_pendingTimer;
    QString m_pendingText;
    QPointer<QWidget> m_pendingView;
    QPointer<QWidget> m_currentSourceView;
    QPointer<QWidget> m_observedWindow;
    QMetaObject::Connection m_applicationStateConnection;
    QMetaObject::Connection m_sourceDestroyedConnection;
};
