#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

// A small select-one control of equally wide segments (wider where a title needs it) (the tag editor's kind
// and behaviour). A click or the arrow keys pick a segment; the owner hears of user changes only. Main
// thread.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& segments, QWidget* parent = nullptr);

    int selectedSegment() const { return m_selected; }
    // Selects without telling the owner.
    void setSelectedSegment(int index);
    int segmentCount() const { return int(m_segments.size()); }
    const QStringList& segments() const { return m_segments; }
    QRect segmentRect(int index) const;

    // A segment chosen by the user.
    std::function<void(int)> onChanged;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);

    QStringList m_segments;
    int m_selected = 0;
};
