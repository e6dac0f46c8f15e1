#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// The segmented toggle of the live-source panel. A dark rounded track with one segment per title; a
// lighter block lies under the chosen segment and slides to a newly chosen one (0.18 s, easing out).
// The chosen title is semibold, and it and the title under the pointer are drawn in the label colour,
// the others in the secondary one. Disabled, the toggle is drawn at 45 % and ignores clicks. A click
// on the chosen segment does nothing. Main thread.
class ModeToggleControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kInset = 3; // between the edge and the segments and the block
    static constexpr int kSlideMs = 180;
    static constexpr double kDisabledOpacity = 0.45;

    ModeToggleControl(QStringList titles, int width, QWidget* parent = nullptr);

    // After a click chose another segment (not after select()).
    std::function<void()> onChange;

    const QStringList& titles() const { return m_titles; }
    int selectedIndex() const { return m_selectedIndex; }
    // Chooses a segment from code; an index out of range is ignored.
    void select(int index, bool animated);
    std::optional<int> hoveredIndex() const { return m_hoveredIndex; }

    // Where segment `index` lies, and where the selection block is drawn now (mid-way while it slides).
    QRectF segmentRect(int index) const;
    QRectF selectionRect() const { return m_selectionRect; }
    bool isSliding() const;
    // The colour and weight segment `index` is titled in now.
    QColor titleColor(int index) const;
    bool isTitleBold(int index) const { return index == m_selectedIndex; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<int> segmentAt(const QPointF& point) const;
    void segmentTapped(int index);
    void layoutSelection(bool animated);
    void setHovered(std::optional<int> index);

    QStringList m_titles;
    int m_selectedIndex = 0;
    std::optional<int> m_hoveredIndex;
    std::optional<int> m_pressedIndex;
    QRectF m_selectionRect;
    QVariantAnimation* m_slide = nullptr;
};
