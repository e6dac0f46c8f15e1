#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The panels, sheets and alerts of the window's footage and project commands, behind one interface
// so that tests can answer them. Free-standing panels return at once and answer through their
// completion on the main thread; the modal ones wait. Main thread only.
class FootageDialogs {
public:
    // An open panel for files (or, for project packages, package folders).
    struct OpenPanel {
        QString title;
        QString message;
        QStringList fileTypes; // extensions without the dot
        bool choosesPackages = false;
        bool allowsMultipleSelection = false;
    };
    struct SavePanel {
        QString title;
        QString message;
        QString prompt;
        QString nameFieldLabel;
        QString proposedName;
        QString fileType;  // the extension without the dot
        QString directory; // where the panel opens; empty: where the last one was accepted, else Documents
    };
    // A running copy's progress panel; closing it is the caller's.
    class ProgressPanel {
    public:
        virtual ~ProgressPanel() = default;
        // 0 … 1.
        virtual void setFraction(double fraction) = 0;
        virtual void close() = 0;
    };

    virtual ~FootageDialogs() = default;

    // Free-standing; `completion` gets the chosen paths, never an empty list, and is not called on
    // Cancel.
    virtual void chooseFiles(QWidget* parent, const OpenPanel& panel,
                             std::function<void(const QStringList& paths)> completion) = 0;
    // Modal; none on Cancel.
    virtual std::optional<QString> chooseFileModal(QWidget* parent, const OpenPanel& panel) = 0;
    // Free-standing; `completion` is not called on Cancel.
    virtual void chooseSaveLocation(QWidget* parent, const SavePanel& panel,
                                    std::function<void(const QString& path)> completion) = 0;
    // Window-modal on `parent`, waiting for the answer; none on Cancel.
    virtual std::optional<QString> chooseSaveLocationModal(QWidget* parent, const SavePanel& panel) = 0;
    // The window-modal sheet that puts videos in play order: `onComplete` gets them in the order
    // arranged, `onCancel` runs when the user gives up.
    virtual void presentReorderSheet(QWidget* parent, const QList<QUrl>& urls,
                                     std::function<void(const QList<QUrl>& ordered)> onComplete,
                                     std::function<void()> onCancel) = 0;
    // An informational alert with one "OK" button as a sheet on `window` (application-modal without
    // a window); returns at once.
    virtual void showSheetAlert(QWidget* window, const QString& message, const QString& informativeText) = 0;
    // An application-modal alert with one default button.
    virtual void showAlert(QWidget* parent, const QString& message, const QString& informativeText) = 0;
    // An application-modal question; the index of the button chosen (the first is the default), -1
    // when dismissed otherwise.
    virtual int ask(QWidget* parent, const QString& message, const QString& informativeText,
                    const QStringList& buttons) = 0;
    // Shows a progress panel whose Cancel button runs `onCancel`.
    virtual std::unique_ptr<ProgressPanel> showProgress(QWidget* parent, const QString& title,
                                                        std::function<void()> onCancel) = 0;

    static std::shared_ptr<FootageDialogs> makeDefault();
};
