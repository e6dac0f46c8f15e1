#pragma once

#include "Tagging/ImportAnchor.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The panels and alerts of the import and export commands, behind one interface so that the
// commands stay free of widgets and tests can answer them. The window's implementation
// (Controls/ui/InterchangeDialogPresenter) shows sheets on its window. Every completion runs once,
// later, on the main thread. Main thread only.
class InterchangeDialogs {
public:
    enum class AlertStyle { informational, warning };

    struct OpenPanel {
        QString title;
        QString message;
        QStringList fileTypes; // extensions without the dot
    };
    struct SavePanel {
        QString proposedName; // with its extension
        QString fileType;     // the extension without the dot
        // Why a chosen path may not be written, asked before the panel closes: the panel then says
        // so and stays open. Unset: any path closes it.
        std::function<std::optional<QString>(const QString& path)> refusal;
    };

    // A long read's progress sheet: shows the share done; closes when the last holder lets it go.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void update(double fraction) = 0;
    };

    virtual ~InterchangeDialogs() = default;

    // A progress sheet with Cancel; `onCancel` runs once on the main thread if the user cancels. A
    // sheet need not appear at once (a short read shows none). None where there is nothing to show.
    virtual std::shared_ptr<Progress> showProgress(const QString& title, std::function<void()> onCancel) {
        (void)title;
        (void)onCancel;
        return nullptr;
    }

    // An open panel for one file as a sheet; the path, or none on Cancel.
    virtual void chooseFile(const OpenPanel& panel,
                            std::function<void(std::optional<QString> path)> completion) = 0;
    // A save panel as a sheet; the path, or none on Cancel.
    virtual void chooseSaveLocation(const SavePanel& panel,
                                    std::function<void(std::optional<QString> path)> completion) = 0;
    // An alert sheet; the index of the button chosen (the first is the default), -1 when it ended
    // otherwise. An empty list of buttons shows "OK".
    virtual void showAlert(AlertStyle style, const QString& message, const QString& informativeText,
                           const QStringList& buttons, std::function<void(int button)> completion) = 0;
    // An application-modal alert that waits for its answer; the index of the button chosen.
    virtual int askModal(AlertStyle style, const QString& message, const QString& informativeText,
                         const QStringList& buttons) = 0;
    // The import alignment dialog as a sheet; the choice, or none when the user cancelled. A request
    // made while the window shows one waits for it to be answered. `howRead` (may be empty) tells
    // how the file was read: which columns, in which unit. The candidates are shared, not copied:
    // an import may offer a million.
    virtual void chooseImportAnchor(SharedImportAnchorCandidates candidates, const QString& howRead,
                                    std::function<void(std::optional<ImportAnchor> anchor)> completion) = 0;
};
