#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// The panels and alerts of a project window's footage commands, behind one interface so tests can
// answer them. Panels are free-standing and answer through their completion; alerts are
// application-modal (they wait for the answer) unless shown as a sheet on a window. Main thread.
class MainWindowDialogs {
public:
    enum class AlertStyle { warning, informational };

    struct OpenPanel {
        QString title;
        QString message;
        QStringList fileExtensions; // without the dot
        bool allowsMultipleSelection = true;
    };

    virtual ~MainWindowDialogs() = default;

    // Shows the panel and returns at once; `completion` gets the chosen paths in the panel's
    // order, and is not called when the panel is cancelled.
    virtual void chooseFiles(const OpenPanel& panel,
                             std::function<void(const QStringList& paths)> completion) = 0;
    // An application-modal alert; the index of the chosen button (0 for the first), -1 when it was
    // closed otherwise.
    virtual int ask(AlertStyle style, const QString& message, const QString& informativeText,
                    const QStringList& buttons) = 0;
    // An informational alert with one "OK" button as a sheet on `window` (application-modal
    // without a window); returns at once.
    virtual void showSheetAlert(QWidget* window, const QString& message, const QString& informativeText) = 0;

    static std::shared_ptr<MainWindowDialogs> makeDefault();
};
