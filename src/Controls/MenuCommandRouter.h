#pragma once

#include <QString>

#include <functional>

// Where menu entries that belong to a window command go. The window that owns the commands fills
// both callbacks: `validate` answers whether the command can run now (an entry is enabled exactly
// when it answers true), `perform` runs it. An empty router leaves every command entry disabled.
// A class, as its forward declarations say (clang refuses the mismatch).
class MenuCommandRouter {
public:
    std::function<bool(const QString& command)> validate;
    std::function<void(const QString& command)> perform;
};

// The commands that the item context menus name.
namespace MenuCommands {
inline const QString kEditTrackTagNote = QStringLiteral("editTrackTagNote");
inline const QString kEditStackClipNote = QStringLiteral("editStackClipNote");
inline const QString kSetTagStartTimeToPlayhead = QStringLiteral("setTagStartTimeToPlayhead");
inline const QString kSetTagEndTimeToPlayhead = QStringLiteral("setTagEndTimeToPlayhead");
inline const QString kExtendStartTimeSmall = QStringLiteral("extendStartTimeSmall");
inline const QString kExtendEndTimeSmall = QStringLiteral("extendEndTimeSmall");
inline const QString kMenuDuplicateTag = QStringLiteral("menuDuplicateTag");
inline const QString kAddTagToClipPlaylist = QStringLiteral("addTagToClipPlaylist");
inline const QString kMenuAddToStack = QStringLiteral("menuAddToStack");
inline const QString kSplitClipAtPlayhead = QStringLiteral("splitClipAtPlayhead");
inline const QString kMenuInsertStopFrame = QStringLiteral("menuInsertStopFrame");
inline const QString kAddTitleCardAtPlayhead = QStringLiteral("addTitleCardAtPlayhead");
inline const QString kMenuExportStack = QStringLiteral("menuExportStack");
} // namespace MenuCommands
