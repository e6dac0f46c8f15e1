#pragma once

#include <QString>

#include <functional>
#include <optional>

class ProjectDocument;
class QWidget;

// The shell's modal questions, messages and open panels. Each starts as the standard dialog and
// may be replaced (tests answer them). The shell's parts call them through this struct, so a
// replacement made after they were built still reaches them.
struct ShellPrompts {
    ShellPrompts();

    // A message with an OK button and the information icon ("No Tag Window"); application-modal.
    std::function<void(const QString& title, const QString& message)> showAlert;
    // The same for something that could not be done ("The project … could not be opened."): the
    // warning icon.
    std::function<void(const QString& title, const QString& message)> showFailure;
    // "Quit and stop the live recording?": true for "Stop and Quit".
    std::function<bool()> confirmQuitWhileCapturing;
    // "Stop the live recording?" when a capturing window is closed: true for "Stop Recording".
    std::function<bool()> confirmCloseWhileCapturing;
    // Closing an edited project that was never saved.
    enum class SaveChangesAnswer { save, dontSave, cancel };
    std::function<SaveChangesAnswer(ProjectDocument& document)> askSaveChanges;
    // The "Open Project…" panel: a ".zentu" package folder, or nothing when cancelled.
    std::function<std::optional<QString>()> chooseProjectToOpen;
    // "Template Not Found" for a recent template whose file is gone. Neither panel blocks the event
    // loop: each answers later through its callback, which may never run if the window goes.
    enum class MissingTemplateAnswer { locate, chooseAnother, removeFromList, cancel };
    std::function<void(QWidget* window, const QString& path,
                       std::function<void(MissingTemplateAnswer)> answer)>
        askAboutMissingTemplate;
    // The "Locate Template" panel: a ".zentu-tags" file, or none when cancelled.
    std::function<void(QWidget* window, std::function<void(const std::optional<QString>& path)> chosen)>
        locateTemplate;

private:
    static void alertWithOK(bool failure, const QString& title, const QString& message);
    static bool confirmStopRecording(const QString& question, const QString& detail,
                                     const QString& stopTitle);
    static SaveChangesAnswer askToSave(ProjectDocument& document);
    static std::optional<QString> openProjectPanel();
    static void askAboutMissingTemplateSheet(QWidget* window, const QString& path,
                                             std::function<void(MissingTemplateAnswer)> answer);
    static void openLocateTemplatePanel(QWidget* window,
                                        std::function<void(const std::optional<QString>& path)> chosen);
};
