#pragma once

#include "Platform/UndoManager.h"
#include "TagWindows/CustomTagTypes.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The template library (one sealed ".zentu-tags" file per tag window in the "Templates" folder of the
// application-support folder) and, per project window, the tag windows open in it.
//
// Library file names come from the window's name ("/", ":" and "\" become "_", then the shared
// safe-name rules); a save never replaces a file that holds a window of another id, but takes the
// name followed by " 2", " 3" and so on instead. The library operations report nothing: a failure
// leaves the library as it was. Main thread only.
class CustomTagManager : public QObject {
    Q_OBJECT

public:
    // A library window and the file it was read from.
    struct LibraryEntry {
        CustomTagWindow window;
        QString path;
    };

    explicit CustomTagManager(std::vector<CustomTagWindow> tagWindows = {});

    // --- The library -----------------------------------------------------------------------------
    static QString libraryDirectory();
    // Creates the folder (and its parents) when nothing exists at its path; failures are ignored.
    static void ensureLibraryDirectory();
    // The name-derived file name: separators replaced, made one safe component, plus ".zentu-tags".
    static QString libraryFileName(const QString& windowName);
    // The library file that holds (or would hold) `window`: the first of "<name>", "<name> 2", … that
    // is free or holds a window with the same id. Never a symbolic link or a damaged file.
    static QString libraryFilePath(const CustomTagWindow& window);
    // The library file that holds a window with this id, found the same way; none when there is none.
    static std::optional<QString> existingLibraryFile(const CustomTagWindow& window);
    // Writes the window sealed and atomically into its library file; failures are ignored.
    static void saveToLibrary(const CustomTagWindow& window);
    // Every readable template file of the folder, newest first, one window per name.
    static std::vector<CustomTagWindow> loadLibraryTemplates();
    static std::vector<LibraryEntry> loadLibraryEntries();
    // Writes the window sealed and atomically to exactly `path`; throws the underlying error.
    static void exportTagWindow(const CustomTagWindow& window, const QString& path);
    // Once per user: library windows that carry a factory preset's name get " (mine)" (then " 2", …).
    static void migrateFactoryNameCollisions();
    static const QString& factoryCollisionMigrationDoneKey();

    // --- The open windows of one project window -----------------------------------------------------
    const std::vector<CustomTagWindow>& tagWindows() const { return m_tagWindows; }
    void setTagWindows(std::vector<CustomTagWindow> windows);
    const std::optional<CustomTagWindow>& activeWindow() const { return m_activeWindow; }
    void setActiveWindow(std::optional<CustomTagWindow> window);

    // Replaces the open window of that id (and the active one when it has it); unknown ids do nothing.
    void updateTagWindow(const CustomTagWindow& window);
    void deleteTagWindow(const QUuid& id);
    void replaceWithSingleWindow(const CustomTagWindow& window);
    CustomTagWindow createEmptyTemplate();

    std::weak_ptr<Platform::UndoManager> undoManager;
    std::function<void()> onDataChanged;

Q_SIGNALS:
    void tagWindowsChanged();
    void activeWindowChanged();

private:
    void dataChanged();

    std::vector<CustomTagWindow> m_tagWindows;
    std::optional<CustomTagWindow> m_activeWindow;
};
