#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class MainWindowContext;
class StackManager;
struct StackItem;

// The trims of one stack item: a clip's start or end to the playhead or moved outward, a stop frame's
// display time from the playhead or changed by a step, and the undo step of an edge drag in the stack
// editor. Main thread only; undo steps hold the feature weakly.
//
// A command settles its value, applies it inside the stack editor's trim mutation (the editor then
// refreshes that one clip view instead of reloading), reads back what the stack manager kept (it holds
// clips to their source and to 0.1 s) and registers its own undo step only when the item really
// changed. The manager's own registrations stay out of the step, so one Undo puts back exactly the old
// values and Redo the new ones.
class StackTrimCommands : public QObject {
    Q_OBJECT
public:
    explicit StackTrimCommands(MainWindowContext& context);

    // The start of a video on the player's continuous composition; unset, 0 (the player holds that
    // video alone).
    std::function<double(const QUrl& videoURL)> sourceOffsetProvider;

    // Each acts on the single selected stack item of its kind and is one undo step when it changed
    // something; afterwards the item is selected and shown, a clip at the edge the command moved.
    // The playhead commands measure the playhead on the item's own source.
    void setStackClipStartToPlayhead(); // at least 0.1 s of clip stays
    void setStackClipEndToPlayhead();
    // Within the clip's source: the start not below 0, the end not past the source's end.
    void extendStackClipStart(double seconds);
    void extendStackClipEnd(double seconds);
    // `by` seconds longer (negative: shorter), never below 0.5 s.
    void adjustStopFrameDuration(double by);
    // The stop frame's length from the playhead: its picture and capture time stay.
    void trimStopFrameStartToPlayhead();
    void trimStopFrameEndToPlayhead();
    // The one undo step of an edge drag in the stack editor, with the values from before the drag
    // (a clip's trim start and end; for a stop frame 0 and its display duration).
    void registerStackTrimUndo(const QUuid& itemId, double originalTrimStart, double originalTrimEnd);
    // Exactly one stack item is selected and it is a stop frame.
    bool selectedItemIsStopFrame() const;

private:
    struct ClipRange {
        double start = 0;
        double end = 0;
        friend bool operator==(const ClipRange&, const ClipRange&) = default;
    };
    static std::optional<ClipRange> clipRange(const StackManager& manager, const QUuid& itemId);
    static std::optional<double> stopFrameDuration(const StackManager& manager, const QUuid& itemId);
    // An undo or redo runs inside the editor's trim mutation while the editor shows that manager's
    // stack.
    static void trimInEditor(const QPointer<StackTrimCommands>& feature, StackManager& manager,
                             const QUuid& itemId, const std::function<void()>& apply);

    std::optional<StackItem> singleSelectedStackItem() const;
    // The player's time on `videoURL`'s own timeline; none without a player.
    std::optional<double> playheadLocalTime(const QUrl& videoURL) const;
    void applyStackClipTrim(const QUuid& itemId, std::optional<double> trimStart,
                            std::optional<double> trimEnd, const QString& actionName);
    void applyStopFrameDuration(const QUuid& itemId, double displayDuration, const QString& actionName);
    // Runs a trim of one item inside the stack editor's trim mutation, with the stack manager's own
    // undo registration kept out.
    void runStackTrimMutation(const QUuid& itemId, const std::function<void()>& body);

    MainWindowContext& m_context;
};
