#pragma once

#include "Stack/ui/TilingImageView.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The box of one stack item (a clip or a stop frame) inside a row of the stack editor. It draws the
// row's colour with a selection and now-playing look, one line of text (number, labels, whole
// seconds and the note when it fits) or a stop frame's tiled picture, and turns the mouse into
// reports: clicks, Shift-drags of either edge (trims) and move drags. It never edits the stack: a
// trim drag resizes the box as feedback and reports the new values; the owner applies them.
//
// Everything is painted, nothing is a child widget, so a reload of a thousand boxes stays cheap. The
// Shift state for the edge cursors comes from the one shared StackClipModifierWatcher. Main thread.
class StackClipView : public QWidget {
    Q_OBJECT
public:
    enum class TrimEdge { start, end };

    static constexpr double minResizableWidth = 18;
    static constexpr double clipHeight = 20;
    static constexpr double clipSpacing = 2;
    static constexpr double minClipWidth = 20;

    // What the label line shows for a clip.
    struct LabelContent {
        int number = 1;
        QStringList labels;
        double seconds = 0;
        std::optional<QString> note;
        friend bool operator==(const LabelContent&, const LabelContent&) = default;
    };

    StackClipView(const QUuid& itemId, const QColor& clipColor, QWidget* parent = nullptr);
    ~StackClipView() override;

    const QUuid& itemId() const { return m_itemId; }

    // Each of these four re-applies the look, also when the value does not change.
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // The playhead inside this box, as a share of its width (0 … 1): a red line like the timeline's;
    // none when the player is elsewhere.
    void setPlayheadFraction(std::optional<double> fraction);
    std::optional<double> playheadFraction() const { return m_playheadFraction; }
    // Where the last left press landed, as a share of the box's width (0 … 1).
    double lastPressFraction() const { return m_lastPressFraction; }
    const QColor& clipColor() const { return m_clipColor; }
    void setClipColor(const QColor& color);
    bool isStopFrame() const { return m_isStopFrame; }
    void setStopFrame(bool stopFrame);
    bool isNowPlaying() const { return m_isNowPlaying; }
    void setNowPlaying(bool nowPlaying);

    // A dimmed box is drawn at alpha 0.25 and lets clicks through to what lies beneath.
    bool isDimmedBySearch() const { return m_isDimmedBySearch; }
    void setDimmedBySearch(bool dimmed);

    // The opacity of the whole box (the drag code dims a moved clip to 0.3 while it is dragged).
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

    // Recomputes the colours from the selection, now-playing state and clip colour.
    void updateAppearance();

    // The label line: shown text, and whether it is hidden (the owner hides it for a stop frame).
    QString clipLabelText() const { return m_shownLabel; }
    bool isClipLabelHidden() const { return m_labelHidden; }
    void setClipLabelHidden(bool hidden);
    void updateLabel(int clipNumber, const QStringList& labels, double seconds,
                     const std::optional<QString>& note);
    const std::optional<LabelContent>& labelContent() const { return m_labelContent; }

    // "3 | Goal, Shot | 12", with "  note" appended when asked for and not empty.
    static QString clipLabelString(const LabelContent& content, bool includingNote);
    // The label font (10 px; the number in medium weight).
    static const QFont& labelFont(bool medium);

    // The stop frame's picture tiled across the box; a null image removes it.
    void setThumbnail(const QImage& image);
    bool hasThumbnail() const { return m_tiling.has_value(); }

    // The trim zone under a point in the box's own coordinates, for the given modifiers: none
    // without Shift or on a box narrower than minResizableWidth.
    std::optional<TrimEdge> hitEdge(const QPointF& point, Qt::KeyboardModifiers modifiers) const;

    // Re-evaluates the edge cursor for the last hover point (the shared watcher calls it on Shift).
    void refreshHoverCursor();

    // Set by the owner, read by trims.
    double originalTagStart = 0;
    double originalTagEnd = 0;
    double trimStart = 0;
    double trimEnd = 0;
    std::optional<double> sourceDurationSeconds;
    std::optional<double> minTrimStartSeconds;
    double pixelsPerSecond = 0;

    // Reports, all with itemId first. Window points are in the top-level window's coordinates.
    std::function<void(const QUuid&)> onClicked;
    std::function<void(const QUuid&)> onSecondaryClicked;
    std::function<void(const QUuid&)> onShiftClicked;
    // A clip's start edge: (new start, none); a stop frame's start edge: (none, new duration); an
    // end edge: (none, new end).
    std::function<void(const QUuid&, std::optional<double>, std::optional<double>)> onTrimDragged;
    // Once per trim drag, before its first step: the trims at mouse down.
    std::function<void(const QUuid&, double, double)> onTrimUndoRegistration;
    std::function<void(const QUuid&, TrimEdge)> onTrimEnded;
    std::function<void(const QUuid&, QPointF)> onMoveStarted;
    std::function<void(const QUuid&, QPointF)> onMoveDragged;
    std::function<void(const QUuid&, QPointF)> onMoveEnded;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class DragMode { none, pending, trimStart, trimEnd, move };

    struct Look {
        QColor background;
        QColor border;
        QColor shadow;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };

    // One styled piece of the label line, measured once when the content changes.
    struct LabelRun {
        QString text;
        bool medium = false;
        bool secondary = false;
        double width = 0;
    };

    void applyClipLabel();
    void paintLabel(QPainter& painter) const;
    QPointF windowPoint(const QMouseEvent* event) const;
    void stepTrimStart(double dx);
    void stepTrimEnd(double dx);
    void registerTrimUndoOnce();
    void updateCursorAt(const QPointF& point);

    QUuid m_itemId;
    bool m_isSelected = false;
    std::optional<double> m_playheadFraction;
    double m_lastPressFraction = 0;
    QColor m_clipColor;
    bool m_isStopFrame = false;
    bool m_isNowPlaying = false;
    bool m_isDimmedBySearch = false;
    double m_alphaValue = 1.0;
    Look m_look;

    std::optional<LabelContent> m_labelContent;
    std::vector<LabelRun> m_runsWithoutNote;
    std::vector<LabelRun> m_runsWithNote;
    double m_widthWithNote = 0;
    bool m_showsNote = false;
    bool m_labelHidden = false;
    QString m_shownLabel;

    std::optional<TilingImageView> m_tiling;

    DragMode m_dragMode = DragMode::none;
    QPointF m_dragStartPointInWindow;
    QPointF m_dragStartPointInSelf;
    double m_dragOriginalTrimStart = 0;
    double m_dragOriginalTrimEnd = 0;
    bool m_undoRegistered = false;
    bool m_moveThresholdPassed = false;
    QRect m_dragOriginalFrame;
    bool m_clickedOnSelected = false;
    std::optional<QPointF> m_hoverPoint;
};
