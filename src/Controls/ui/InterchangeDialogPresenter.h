#pragma once

#include "Tagging/InterchangeDialogs.h"

#include <QPointer>
#include <QWidget>

// The import and export commands' panels and alerts as sheets on one project window: window-modal
// file dialogs and message boxes opened without waiting, the alignment dialog through
// TrackImportSyncDialog, and application-modal questions that wait. Texts from files are shown as
// plain text. Main thread only.
class InterchangeDialogPresenter : public InterchangeDialogs {
public:
    explicit InterchangeDialogPresenter(QWidget* window);

    void chooseFile(const OpenPanel& panel,
                    std::function<void(std::optional<QString> path)> completion) override;
    void chooseSaveLocation(const SavePanel& panel,
                            std::function<void(std::optional<QString> path)> completion) override;
    void showAlert(AlertStyle style, const QString& message, const QString& informativeText,
                   const QStringList& buttons, std::function<void(int button)> completion) override;
    int askModal(AlertStyle style, const QString& message, const QString& informativeText,
                 const QStringList& buttons) override;
    void chooseImportAnchor(SharedImportAnchorCandidates candidates, const QString& howRead,
                            std::function<void(std::optional<ImportAnchor> anchor)> completion) override;
    // A window-modal progress dialog that appears once the read has taken half a second.
    std::shared_ptr<Progress> showProgress(const QString& title, std::function<void()> onCancel) override;

private:
    QPointer<QWidget> m_window;
};
