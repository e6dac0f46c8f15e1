/*
 * Shows the export questions, alerts and pickers as Qt dialogs. Questions, alerts and the folder
 * picker run their own event loop and return once closed, while the save panel is merely shown and
 * answers later through its completion. The window is held weakly, so once it is gone the dialogs
 * open without a parent.
 */
#include "Export/ui/ExportDialogsDefault.h"

#include "Controls/ui/AlertBoxes.h"
#include "Controls/ui/CheckedSaveDialog.h"
#include "Controls/ui/FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Names and paths in messages come from files and the user: shown as plain text.
void setPlainTexts(QMessageBox& box, const QString& message, const QString& informativeText) {
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    // The informative text goes in as rich text, so it is escaped first and the line breaks are
    // put in afterwards; the other way round, the break tags would themselves be escaped and
    // shown.
    box.setInformativeText(QStringLiteral("<html>") +
                           informativeText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                           QStringLiteral("</html>"));
}

} // namespace

std::shared_ptr<ExportDialogs> ExportDialogsDefault::make(QWidget* window) {
    return std::make_shared<ExportDialogsDefault>(window);
}

int ExportDialogsDefault::ask(const QString& message, const QString& informativeText,
                              const QStringList& buttons) {
    QMessageBox box(AlertBoxes::choiceIcon(buttons), message, message, QMessageBox::NoButton, m_window);
    setPlainTexts(box, message, informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    // Kept in the caller's order, because the platform may lay the buttons out differently by
    // role; the result is an index into `buttons`.
    QList<QPushButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        // The first button accepts, the last rejects and those between are plain actions. A single
        // button counts as the first.
        const QMessageBox::ButtonRole role = i == 0                    ? QMessageBox::AcceptRole
                                             : i == buttons.size() - 1 ? QMessageBox::RejectRole
                                                                       : QMessageBox::ActionRole;
        added << box.addButton(buttons.at(i), role);
    }
    if (const int defaultIndex = AlertBoxes::defaultButtonIndex(buttons); defaultIndex >= 0)
        box.setDefaultButton(added.at(defaultIndex));
    box.exec();
    // Without a clicked button the cast yields null, which is not in the list, so the result is
    // -1.
    return int(added.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

void ExportDialogsDefault::chooseSaveLocation(const SavePanel& panel,
                                              std::function<void(const QString& path)> completion) {
    QWidget* parent = m_window ? m_window->window() : nullptr;
    auto* dialog = new CheckedSaveDialog(parent, panel.title, panel.fileType, panel.refusal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent there is no window to be modal to, so even a sheet request opens non-modal.
    dialog->setWindowModality(panel.asSheet && parent ? Qt::WindowModal : Qt::NonModal);
    if (!panel.message.isEmpty())
        dialog->setLabelText(QFileDialog::LookIn, panel.message);
    FilePanels::prepareExport(*dialog, panel.fileType);
    dialog->selectFile(panel.proposedName);
    // fileSelected is emitted only when the panel is accepted, so after a cancel the completion is
    // never called.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [dialog, completion = std::move(completion)](const QString& chosen) {
                         if (chosen.isEmpty() || !completion)
                             return;
                         // The file type's extension, whatever the name field said.
                         completion(dialog->withExtension(chosen));
                     });
    dialog->show();
}

std::optional<QString> ExportDialogsDefault::chooseFolder(const QString& title, const QString& message) {
    QFileDialog dialog(m_window, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    FilePanels::prepare(dialog);
    if (!message.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, message);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancelling and accepting without a selection give the same answer, nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void ExportDialogsDefault::showAlert(Style style, const QString& message, const QString& informativeText) {
    QMessageBox box(style == Style::warning ? QMessageBox::Warning : QMessageBox::Information, message,
                    message, QMessageBox::Ok, m_window);
    setPlainTexts(box, message, informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
