#pragma once

#include "Platform/MediaTime.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/CodableColor.h"
#include "Tagging/VideoTag.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class MainWindowContext;
class NativeColorPicker;
class QWidget;

// The colours a recolour changes under one label: its stored row's fill and text (none without a
// stored row) and its category's colour (none without a category of that name).
struct TrackRowColors {
    QString label;
    std::optional<CodableColor> fill;
    std::optional<CodableColor> text;
    std::optional<CodableColor> category;
};

// Commands on the timeline's rows and on labels: held-button previews, label toggles on tags and
// stack clips, row rename, addition, order and recolour with their undo steps. Owns the recolour in progress
// (its picker, its labels and the colours from before it). Main thread only; undo steps and the picker's
// report hold the feature weakly.
class TimelineRowCommands : public QObject {
    Q_OBJECT
public:
    explicit TimelineRowCommands(MainWindowContext& context);
    ~TimelineRowCommands() override;

    // Held tag buttons: a growing box on the button's row while it is held.
    void handlePreviewTagStarted(const CustomTagButton& button, Platform::MediaTime startTime);
    void handlePreviewTagUpdated(const CustomTagButton& button, Platform::MediaTime currentTime);
    void handlePreviewTagStopped(const CustomTagButton& button);
    void handlePreviewLabelChanged(const CustomTagButton& button, const QStringList& labels);
    void updateTrackPreviews(Platform::MediaTime currentTime);
    void toggleLabel(const CustomTagButton& button, const VideoTag& tag);
    void batchToggleLabels(const std::vector<CustomTagButton>& buttons, const VideoTag& tag);
    void batchToggleStackItemLabels(const QUuid& itemId, const std::vector<CustomTagButton>& labelButtons);
    // Renames the stored row and the button-made tags of the old row; false when nothing could be
    // renamed (then nothing changed).
    bool applyTrackRowRename(const QString& from, const QString& to);
    // The same for exactly these tags (the undo and redo of a rename); the ids it renamed.
    std::optional<std::vector<QUuid>> renameTrackRow(const QString& from, const QString& to,
                                                     const std::optional<std::vector<QUuid>>& tagIds);
    void beginTrackRowRecolor(const QStringList& labels, QWidget* anchor);
    // The colour picker's report for the recolour operation in progress.
    void applyTrackRowColor(const CodableColor& fill);
    void syncCategoryColor(const QString& name, const CodableColor& color);
    NativeColorPicker* trackRowColorPicker() const { return m_trackRowColorPicker.get(); }

    // The timeline's own row edits, each one undo step: a row renamed (refused when its label is
    // taken), a row added, the rows reordered.
    void handleRowRenamed(const QString& oldName, const QString& newName);
    void handleRowAdded(const QString& label);
    void handleRowOrderChanged(const QStringList& oldOrder, const QStringList& newOrder);

private:
    void refreshTimeline();
    void registerTrackRowRecolorUndo(std::vector<TrackRowColors> colors);
    void applyRowColors(const std::vector<TrackRowColors>& colors);
    bool toggleStackItemLabelsOnce(const QUuid& itemId, const std::vector<CustomTagButton>& labelButtons);
    Platform::MediaTime globalPlayerTime(Platform::MediaTime time) const;
    std::vector<TrackRowColors> currentRowColors(const QStringList& labels) const;

    MainWindowContext& m_context;
    // Row recolour: the picker of the latest operation, its labels, and whether its one undo step is
    // registered.
    std::unique_ptr<NativeColorPicker> m_trackRowColorPicker;
    QStringList m_recolorLabels;
    std::vector<TrackRowColors> m_recolorSavedColors;
    bool m_recolorUndoRegistered = false;
};
