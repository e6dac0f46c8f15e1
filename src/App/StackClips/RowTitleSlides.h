#pragma once

#include "Stack/StackTypes.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <utility>

class MainWindowContext;
class StackManager;
class StackPane;

// A row's title slide: a stop frame at the row's start with a blurred still of the row's first item
// and the row's name as its title drawing, flagged autoTitle. Only the first flagged item of a row
// counts; a slide whose flag was cleared is an ordinary stop frame. The feature keeps the picture in
// step with the row's first other item after every stack change, and the title in step with the
// row's name. Main thread only; captures run on a worker, answer on the main thread and hold the
// feature weakly.
class RowTitleSlides : public QObject {
    Q_OBJECT
public:
    explicit RowTitleSlides(MainWindowContext& context);

    // Sounds the system beep (an empty row has no slide). Unset: silent.
    std::function<void()> onBeep;

    // The action: the first selected row of the stack editor; nothing without one.
    void addRowTitleSlide();
    // Adds the row's slide (one undo step "Add Row Title Slide"), or, when the row has one, only
    // takes its picture again from the row's first item. An empty row beeps.
    void addRowTitleSlide(const QUuid& rowId);
    // The video frame that stands for an item: a clip's trim start, a stop frame's capture time.
    static std::optional<std::pair<QUrl, double>> rowFirstFrameSource(const StackItem& item);
    // Stores a new picture for a slide (in the source's frames folder) and points the slide at that
    // source, keeping its display time. Not undoable.
    void replaceAutoTitleBackdrop(const QUuid& itemId, const QImage& image,
                                  const std::pair<QUrl, double>& source);
    // After every stack change: each slide whose picture no longer shows the row's first other item
    // (another video, or more than 0.01 s away) is captured again.
    void refreshAutoTitleBackdrops();
    // Puts a row's new name into its slide's title records, and on screen when the slide is shown.
    void retitleAutoSlide(const QUuid& rowId, const QString& name);
    // The slides whose new picture is being captured: at most one capture per slide.
    const std::set<QUuid>& rerendersInFlight() const { return m_rerendersInFlight; }

private:
    static constexpr double kSlideDisplayDuration = 3.0;
    static constexpr double kBlurRadius = 20;
    static constexpr int kCaptureTimescale = 600;
    // A slide whose picture lies this close to its anchor's frame is current (a trim by a frame or
    // less does not warrant a new capture). The small slack absorbs the rounding of the subtraction.
    static constexpr double kFrameTolerance = 0.01 + 1e-9;

    // The row's auto-title slide: its first flagged item; later flagged items do not count.
    static const StackItem* autoTitleSlide(const StackRow& row);

    // The shown stack's manager and the stack editor; null without them.
    StackManager* manager() const;
    StackPane* pane() const;

    void captureRowTitleBackdrop(const StackRow& row, const std::pair<QUrl, double>& source);
    void insertRowTitleSlide(const StackRow& row, const QImage& blurred,
                             const std::pair<QUrl, double>& source);
    void showRowTitleOnNewSlide(const QUuid& slideId, const QString& title);
    void rebuildShownSlideDrawings(const QUuid& slideId);

    MainWindowContext& m_context;
    std::set<QUuid> m_rerendersInFlight;
};
