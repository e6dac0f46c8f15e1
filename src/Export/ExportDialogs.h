#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The alerts and panels of the export commands, behind one interface so tests can answer them. The
// program's own implementation (Export/ui/ExportDialogsDefault) uses message boxes and file
// dialogs over the window it is given. Main thread only.
class ExportDialogs {
public:
    struct SavePanel {
        QString title;
        QString message;
        QString proposedName; // the file name offered, extension included
        QString fileType;     // the extension without the dot ("mp4", "zentu")
        bool asSheet = false; // window-modal over the window instead of free-standing
        // Why a chosen path may not be written, asked before the panel closes: the panel then says
        // so and stays open. Unset: any path closes it.
        std::function<std::optional<QString>(const QString& path)> refusal;
    };

    virtual ~ExportDialogs() = default;

    // An application-modal question in the warning style; the index of the chosen button, -1 when
    // it was dismissed otherwise.
    virtual int ask(const QString& message, const QString& informativeText, const QStringList& buttons) = 0;
    // A save panel; `completion` gets the chosen path (with the file type's extension) and is not
    // called on Cancel, nor for a path the panel's `refusal` turns away. Returns at once.
    virtual void chooseSaveLocation(const SavePanel& panel,
                                    std::function<void(const QString& path)> completion) = 0;
    // An application-modal panel that chooses one folder and may create folders; none on Cancel.
    // `message`, when not empty, is shown in the panel (what goes into the folder).
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& message) = 0;
    // An application-modal alert with one default button, in the warning or the informational style.
    enum class Style { warning, informational };
    virtual void showAlert(Style style, const QString& message, const QString& informativeText) = 0;
};
