/*
 * Keeps tag windows as files in the Templates folder and holds the open ones in memory. The static
 * library half finds a path with libraryFilePath, which compares the id already stored at each
 * candidate, and leaves sealing, reading and writing to TemplateFile. Loading runs from the folder
 * listing through reading and sorting to one window per name. The other half keeps m_tagWindows
 * beside m_activeWindow, which is a separate copy and not a pointer into the list, so an edit has
 * to bring both up to date. The editing methods emit their signals first and call onDataChanged
 * last, while the two setters only emit.
 */
#include "TagWindows/CustomTagManager.h"

#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/SafePath.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TemplateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kLogPrefix = QStringLiteral("[Zentu.TagWindows]");

QString withSuffix(const QString& name) {
    return name + u'.' + TemplateFile::extension();
}

// The candidate file names of a window name: "<name>", "<name> 2", "<name> 3", …
QString candidateName(const QString& base, int counter) {
    return counter < 2 ? base : base + u' ' + QString::number(counter);
}

// What a library path holds, for deciding whether a window may be written there.
enum class Occupant { none, sameWindow, other };

Occupant occupantOf(const QString& path, const QUuid& id) {
    if (!Platform::FileOperations::exists(path)) {
        return Occupant::none;
    }
    // A file that yields no id counts as other, not as free, so a save moves on to the next name
    // instead of replacing something it could not identify.
    const std::optional<QUuid> held = TemplateFile::idOfWindowAt(path);
    return held && *held == id ? Occupant::sameWindow : Occupant::other;
}

// The entries of the library folder with the template extension (exactly), in listing order.
std::optional<QStringList> listTemplateFiles() {
    const QDir dir(CustomTagManager::libraryDirectory());
    // A missing folder gives no list at all, which callers can tell from a folder that holds no
    // templates.
    if (!dir.exists()) {
        return std::nullopt;
    }
    QStringList paths;
    // Hidden and System keep dot files and broken links in the listing. Whether an entry is usable
    // is decided later, when it is read with Links::refuse.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() == TemplateFile::extension()) {
            paths << dir.filePath(name);
        }
    }
    return paths;
}

} // namespace

CustomTagManager::CustomTagManager(std::vector<CustomTagWindow> tagWindows)
    : m_tagWindows(std::move(tagWindows)) {
    // The first window starts as the active one, and an empty list leaves none active. No signal
    // goes out, as nothing can be connected during construction.
    if (!m_tagWindows.empty()) {
        m_activeWindow = m_tagWindows.front();
    }
}

QString CustomTagManager::libraryDirectory() {
    return Platform::StandardPaths::applicationSupport() + QStringLiteral("/Templates");
}

void CustomTagManager::ensureLibraryDirectory() {
    const QString dir = libraryDirectory();
    if (Platform::FileOperations::exists(dir)) {
        return;
    }
    try {
        Platform::FileOperations::createDirectories(dir);
    } catch (const std::exception&) {
        // The next read or save finds no folder and does nothing.
    }
}

QString CustomTagManager::libraryFileName(const QString& windowName) {
    QString name = windowName;
    name.replace(u'/', u'_').replace(u':', u'_').replace(u'\\', u'_');
    // Counted in UTF-8 bytes, not characters. The base name has to leave this room because
    // libraryFilePath and the migration add the counter after the name was made to fit.
    const int reserve = int(withSuffix(QString()).toUtf8().size()) + 8; // room for " 99999"
    return withSuffix(Platform::SafePath::fileNameComponent(name, QStringLiteral("Untitled"), reserve));
}

QString CustomTagManager::libraryFilePath(const CustomTagWindow& window) {
    const QDir dir(libraryDirectory());
    // Only the last suffix is cut off, so a window named "v1.2" keeps the base "v1.2" and its
    // second candidate becomes "v1.2 2" plus the extension.
    const QString base = QFileInfo(libraryFileName(window.name)).completeBaseName();
    for (int counter = 1;; ++counter) {
        const QString path = dir.filePath(withSuffix(candidateName(base, counter)));
        // With "Set" held by another id and "Set 2" by this one, the first pass goes on and the
        // second returns "Set 2", so saving again rewrites the same file instead of adding "Set
        // 3".
        if (occupantOf(path, window.id) != Occupant::other) {
            return path;
        }
    }
}

std::optional<QString> CustomTagManager::existingLibraryFile(const CustomTagWindow& window) {
    const QString path = libraryFilePath(window);
    // The search also stops at a free path, so the occupant is checked again to tell a stored
    // window from a mere place for one.
    if (occupantOf(path, window.id) == Occupant::sameWindow) {
        return path;
    }
    return std::nullopt;
}

void CustomTagManager::saveToLibrary(const CustomTagWindow& window) {
    ensureLibraryDirectory();
    try {
        // The path search and the sealing run inside the try as well, so an exception from either
        // ends the save before anything is written.
        TemplateFile::writeAtomically(libraryFilePath(window), TemplateFile::seal(window));
    } catch (const std::exception&) {
        // The library reports nothing; the previous file stays whole.
    }
}

std::vector<CustomTagManager::LibraryEntry> CustomTagManager::loadLibraryEntries() {
    ensureLibraryDirectory();
    std::vector<LibraryEntry> entries;
    const std::optional<QStringList> paths = listTemplateFiles();
    if (!paths) {
        return entries;
    }
    for (const QString& path : *paths) {
        try {
            entries.push_back({TemplateFile::read(path, TemplateFile::Links::refuse), path});
        } catch (const std::exception&) {
            // Unreadable, damaged or oversized files are skipped and left in place.
        }
    }
    // The order decides which duplicate survives below: of two windows named "A", modified at
    // 09:00 and 10:00, the later one comes first and is kept. Equal dates stay in listing order.
    std::stable_sort(entries.begin(), entries.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        return a.window.modifiedAt > b.window.modifiedAt;
    });
    QSet<QString> seenNames;
    std::vector<LibraryEntry> result;
    for (LibraryEntry& entry : entries) {
        if (!seenNames.contains(entry.window.name)) {
            // The name has to be recorded before the move on the next line, which may leave the
            // entry's name empty.
            seenNames.insert(entry.window.name);
            result.push_back(std::move(entry));
        }
    }
    return result;
}

std::vector<CustomTagWindow> CustomTagManager::loadLibraryTemplates() {
    std::vector<CustomTagWindow> windows;
    // The loop keeps the returned vector alive until it ends, so moving the windows out of its
    // entries is valid.
    for (LibraryEntry& entry : loadLibraryEntries()) {
        windows.push_back(std::move(entry.window));
    }
    return windows;
}

// Unlike saveToLibrary, this looks for no other name when the path is taken and has no try block,
// so the caller has to handle both the choice of path and the errors.
void CustomTagManager::exportTagWindow(const CustomTagWindow& window, const QString& path) {
    TemplateFile::writeAtomically(path, TemplateFile::seal(window));
}

// The key is stored per user, so changing its text would make the migration run again for
// everyone.
const QString& CustomTagManager::factoryCollisionMigrationDoneKey() {
    static const QString key = QStringLiteral("com.zentu.factoryCollisionMigrationDone");
    return key;
}

// Gives each affected window a new name, writes it to a new file and only then removes the old
// one. A file that fails at any step is left as it was and the loop goes on with the next.
void CustomTagManager::migrateFactoryNameCollisions() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    if (defaults.boolean(factoryCollisionMigrationDoneKey()).value_or(false)) {
        return;
    }
    ensureLibraryDirectory();
    QSet<QString> reserved;
    for (const CustomTagWindow& preset : TagWindowPresets::all()) {
        reserved.insert(preset.name);
    }
    const QDir dir(libraryDirectory());
    for (const QString& path : listTemplateFiles().value_or(QStringList())) {
        CustomTagWindow window;
        try {
            window = TemplateFile::read(path, TemplateFile::Links::refuse);
        } catch (const std::exception&) {
            continue;
        }
        if (!reserved.contains(window.name)) {
            continue;
        }
        const QString base = window.name + QStringLiteral(" (mine)");
        // The window name and the file name are counted in parallel, as they can differ: a preset
        // called "A/B" leads to the window "A/B (mine)" in a file whose name has "_" for the
        // slash. If that file exists, both get " 2".
        const QString baseFile = QFileInfo(libraryFileName(base)).completeBaseName();
        QString candidate = base;
        QString target = dir.filePath(withSuffix(baseFile));
        // Any existing file blocks the name here, whatever id it holds, so the migration never
        // writes over a library file.
        for (int counter = 2; Platform::FileOperations::exists(target); ++counter) {
            candidate = candidateName(base, counter);
            target = dir.filePath(withSuffix(candidateName(baseFile, counter)));
        }
        window.name = candidate;
        // The fresh date also puts the renamed window ahead of older ones in loadLibraryEntries.
        window.modifiedAt = QDateTime::currentDateTimeUtc();
        QByteArray sealed;
        try {
            sealed = TemplateFile::seal(window);
        } catch (const std::exception&) {
            continue;
        }
        try {
            TemplateFile::writeAtomically(target, sealed);
        } catch (const ZentuError& error) {
            Platform::Log::error(kLogPrefix, QStringLiteral("CustomTagManager: migration failed for ") +
                                                 QFileInfo(path).fileName() + QStringLiteral(": ") +
                                                 error.text());
            continue;
        }
        // Reached only after the write succeeded, so at each moment at least one file holds the
        // window.
        if (QFileInfo(target).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
            QFile::remove(path);
        }
    }
    // Set once after the whole pass, also when files were skipped. If the run is cut short before
    // this, the next one starts over and passes by the windows that no longer carry a preset's
    // name.
    defaults.set(factoryCollisionMigrationDoneKey(), true);
}

// Leaves m_activeWindow alone, so a caller that drops the active window from the list also has to
// call setActiveWindow, as replaceWithSingleWindow does.
void CustomTagManager::setTagWindows(std::vector<CustomTagWindow> windows) {
    m_tagWindows = std::move(windows);
    Q_EMIT tagWindowsChanged();
}

void CustomTagManager::setActiveWindow(std::optional<CustomTagWindow> window) {
    m_activeWindow = std::move(window);
    Q_EMIT activeWindowChanged();
}

void CustomTagManager::dataChanged() {
    if (onDataChanged) {
        onDataChanged();
    }
}

void CustomTagManager::updateTagWindow(const CustomTagWindow& window) {
    const auto it = std::find_if(m_tagWindows.begin(), m_tagWindows.end(),
                                 [&](const CustomTagWindow& open) { return open.id == window.id; });
    if (it == m_tagWindows.end()) {
        return;
    }
    *it = window;
    Q_EMIT tagWindowsChanged();
    // The active window is a copy, so without this step it would keep the state from before the
    // update.
    if (m_activeWindow && m_activeWindow->id == window.id) {
        setActiveWindow(window);
    }
    dataChanged();
}

void CustomTagManager::deleteTagWindow(const QUuid& id) {
    const auto removed = std::remove_if(m_tagWindows.begin(), m_tagWindows.end(),
                                        [&](const CustomTagWindow& open) { return open.id == id; });
    m_tagWindows.erase(removed, m_tagWindows.end());
    Q_EMIT tagWindowsChanged();
    if (m_activeWindow && m_activeWindow->id == id) {
        // The first remaining window takes over, or none when the list is now empty. This must
        // follow the erase, or the deleted window itself could be chosen again.
        setActiveWindow(m_tagWindows.empty() ? std::nullopt : std::optional(m_tagWindows.front()));
    }
    dataChanged();
}

void CustomTagManager::replaceWithSingleWindow(const CustomTagWindow& window) {
    setTagWindows({window});
    setActiveWindow(window);
    dataChanged();
}

CustomTagWindow CustomTagManager::createEmptyTemplate() {
    CustomTagWindow window = CustomTagWindow::make(QStringLiteral("New Template"),
                                                   QStringLiteral("Empty template ready for customization"));
    m_tagWindows.push_back(window);
    Q_EMIT tagWindowsChanged();
    setActiveWindow(window);
    dataChanged();
    // The caller gets a copy. Later changes to it reach the list only through updateTagWindow,
    // which finds the stored window by its id.
    return window;
}
