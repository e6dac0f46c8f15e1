#include "TagWindows/TagWindowPresets.h"

#include "Platform/Log.h"
#include "TagWindows/TemplateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// Outside any namespace, as Q_INIT_RESOURCE requires: the presets live in the static core library,
// whose resource initializer the linker would otherwise drop.
static void registerPresetResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(tagwindows);
        return true;
    }();
    (void)registered;
}

namespace TagWindowPresets {

namespace {

struct PresetRow {
    const char* resource;
    const char* ext;
    const char* displayName;
};

constexpr PresetRow kPresets[] = {
    {"OrvelsCodeWindow", "zentu-tags", "Orvel's Tag Window"},
};

const QString kLogPrefix = QStringLiteral("[Zentu.TagWindows]");

} // namespace

void registerResources() {
    registerPresetResources();
}

QUuid orvelsTagWindowId() {
    return QUuid(QStringLiteral("0B3C5E2A-7D41-4F6E-9A18-6C2D116E0F16"));
}

QStringList searchFolders() {
    registerPresetResources();
    QStringList folders{QStringLiteral(":/presets")};
    if (QCoreApplication::instance()) {
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/presets");
    }
    return folders;
}

std::optional<CustomTagWindow> load(const QString& resource, const QString& ext,
                                    const std::optional<QString>& displayName, const QStringList& folders) {
    const QString fileName = resource + u'.' + ext;
    QString path;
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(fileName);
        if (QFile::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        Platform::Log::error(kLogPrefix, QStringLiteral("TagWindowPresets: bundled preset '") + fileName +
                                             QStringLiteral("' not found"));
        return std::nullopt;
    }
    QByteArray bytes;
    QFile file(path);
    if (file.size() > TemplateFile::maxFileBytes() || !file.open(QIODevice::ReadOnly)) {
        Platform::Log::error(kLogPrefix, QStringLiteral("TagWindowPresets: failed to decode '") + fileName +
                                             QStringLiteral("': ") + file.errorString());
        return std::nullopt;
    }
    bytes = file.readAll();
    try {
        CustomTagWindow window = TemplateFile::decode(bytes);
        window.isFactory = true;
        if (displayName) {
            window.name = *displayName;
        }
        return window;
    } catch (const ZentuError& error) {
        Platform::Log::error(kLogPrefix, QStringLiteral("TagWindowPresets: failed to decode '") + fileName +
                                             QStringLiteral("': ") + error.text());
        return std::nullopt;
    }
}

std::vector<CustomTagWindow> loadAll() {
    std::vector<CustomTagWindow> windows;
    for (const PresetRow& row : kPresets) {
        if (std::optional<CustomTagWindow> window =
                load(QString::fromUtf8(row.resource), QString::fromUtf8(row.ext),
                     QString::fromUtf8(row.displayName))) {
            windows.push_back(std::move(*window));
        }
    }
    return windows;
}

const std::vector<CustomTagWindow>& all() {
    // A function-local static: initialised once, safely, even when two threads come first together.
    static const std::vector<CustomTagWindow> presets = loadAll();
    return presets;
}

} // namespace TagWindowPresets
