/*
 * Gives the shell's replaceable prompts their standard Qt dialogs. The constructor points each
 * function at a static builder. Messages, confirmations and the project panel run exec() and
 * return once the user has answered. The two template prompts call open(), return at once and
 * deliver the answer through a callback when the dialog finishes.
 */
#include "App/ShellPrompts.h"

#include "Controls/ui/FilePanels.h"

#include "Document/ProjectDocument.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

// The defaults call static functions and capture nothing, so they stay valid when the struct is
// copied or moved.
ShellPrompts::ShellPrompts() {
    showAlert = [](const QString& title, const QString& message) { alertWithOK(false, title, message); };
    showFailure = [](const QString& title, const QString& message) { alertWithOK(true, title, message); };
    // Shares its dialog with confirmCloseWhileCapturing; the two differ in wording alone.
    confirmQuitWhileCapturing = [] {
        return confirmStopRecording(
            QStringLiteral("Quit and stop the live recording?"),
            QStringLiteral("A live game is still being captured. Quitting Zentu will stop the "
                           "recording. Everything captured so far is saved to the project."),
            QStringLiteral("Stop and Quit"));
    };
    confirmCloseWhileCapturing = [] {
        return confirmStopRecording(
            QStringLiteral("Stop the live recording?"),
            QStringLiteral("This window is capturing a live game. Closing it will stop the "
                           "recording. Everything captured so far is saved to the project."),
            QStringLiteral("Stop Recording"));
    };
    askSaveChanges = [](ProjectDocument& document) { return askToSave(document); };
    chooseProjectToOpen = [] { return openProjectPanel(); };
    askAboutMissingTemplate = askAboutMissingTemplateSheet;
    locateTemplate = openLocateTemplatePanel;
}

void ShellPrompts::alertWithOK(bool failure, const QString& title, const QString& message) {
    QMessageBox box(failure ? QMessageBox::Warning : QMessageBox::Information, title, message,
                    QMessageBox::Ok);
    // Blocks here in a nested event loop until the message is dismissed, so other events are
    // handled meanwhile.
    box.exec();
}

bool ShellPrompts::confirmStopRecording(const QString& question, const QString& detail,
                                        const QString& stopTitle) {
    // The box has no parent, so exec() makes it modal to the whole application instead of to one
    // window.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentu"), question);
    box.setInformativeText(detail);
    QPushButton* stop = box.addButton(stopTitle, QMessageBox::AcceptRole);
    // As the one button with the reject role it is also what Escape triggers, so dismissing the
    // box keeps the recording going.
    box.addButton(QStringLiteral("Keep Recording"), QMessageBox::RejectRole);
    box.setDefaultButton(stop);
    box.exec();
    // The clicked button is compared because exec() returns an opaque value for buttons added with
    // custom text.
    return box.clickedButton() == stop;
}

// Blocks until answered and only reports the choice: the saving itself is left to the caller.
ShellPrompts::SaveChangesAnswer ShellPrompts::askToSave(ProjectDocument& document) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentu"),
                    QStringLiteral("Do you want to save the changes made to the project “%1”?")
                        .arg(document.displayName()));
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
    QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return therefore saves, the choice that loses nothing.
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save) {
        return SaveChangesAnswer::save;
    }
    // What is neither Save nor Don't Save becomes cancel, so changes are given up only on an
    // explicit click.
    return box.clickedButton() == dontSave ? SaveChangesAnswer::dontSave : SaveChangesAnswer::cancel;
}

std::optional<QString> ShellPrompts::openProjectPanel() {
    // A project is a folder: the panel picks the package folder as one item.
    QFileDialog panel(nullptr, QStringLiteral("Open Zentu Project"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setNameFilter(QStringLiteral("Zentu projects (*.zentu)"));
    FilePanels::prepare(panel);
    // The list is tested as well as the result, because front() below needs at least one entry.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return panel.selectedFiles().front();
}

void ShellPrompts::askAboutMissingTemplateSheet(QWidget* window, const QString& path,
                                                std::function<void(MissingTemplateAnswer)> answer) {
    // Window-modal and answered through finished(): the event loop keeps running.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Template Not Found"),
                                QStringLiteral("Template Not Found"), QMessageBox::NoButton, window);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // The box outlives this function and deletes itself when closed, which is why it is created
    // with new and not kept anywhere.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Just the last part of the path is shown: "/a/b/Match.zentu-tags" reads as
    // “Match.zentu-tags”.
    box->setInformativeText(
        QStringLiteral("“%1” can't be found at its original location.").arg(QFileInfo(path).fileName()));
    // Pairs each button with its meaning, so the handler needs no chain of comparisons. A braced
    // list is evaluated from left to right, so the buttons are added in the order written and the
    // first is Locate.
    const std::vector<std::pair<QPushButton*, MissingTemplateAnswer>> buttons{
        {box->addButton(QStringLiteral("Locate…"), QMessageBox::AcceptRole), MissingTemplateAnswer::locate},
        {box->addButton(QStringLiteral("Choose Another…"), QMessageBox::ActionRole),
         MissingTemplateAnswer::chooseAnother},
        {box->addButton(QStringLiteral("Remove from List"), QMessageBox::DestructiveRole),
         MissingTemplateAnswer::removeFromList},
        {box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole), MissingTemplateAnswer::cancel}};
    box->setDefaultButton(buttons.front().first);
    // The captures are copies because this function has returned by the time the user answers.
    // With the box as context object, the connection ends when the box is destroyed, for example
    // along with its parent window.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer] {
        // Stays in force when no listed button was clicked, so the callback gets an answer in that
        // case too.
        MissingTemplateAnswer chosen = MissingTemplateAnswer::cancel;
        for (const auto& [button, meaning] : buttons) {
            if (box->clickedButton() == button) {
                chosen = meaning;
            }
        }
        answer(chosen);
    });
    box->open();
}

void ShellPrompts::openLocateTemplatePanel(QWidget* window,
                                           std::function<void(const std::optional<QString>& path)> chosen) {
    auto* panel = new QFileDialog(window, QStringLiteral("Locate Template"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(QStringLiteral("Zentu templates (*.zentu-tags)"));
    FilePanels::prepare(*panel);
    // finished() comes for acceptance and cancelling alike, so the callback also hears of a
    // cancelled panel, as an empty optional.
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, chosen](int result) {
        const QStringList files = panel->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.front())
                                                               : std::nullopt);
    });
    // Returns at once; the panel frees itself after closing, so nothing here holds on to it.
    panel->open();
}
