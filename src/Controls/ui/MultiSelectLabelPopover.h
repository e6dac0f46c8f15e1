#pragma once

#include "Tagging/CodableColor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QUuid>

#include <functional>
#include <vector>

class QWidget;

// Switches several labels on or off for a tag or clip in one go: every label of the current tag
// window as a row (colour swatch and name); a click toggles a row; closing commits the labels whose
// state changed, so the host toggles exactly those. Escape discards. The commit callback may release
// this object or delete the anchor view. Hosts make a new object for each showing and keep it while
// it shows; destroying it, or the anchor view, takes the popover away without a commit.
class MultiSelectLabelPopover : public QObject {
    Q_OBJECT
public:
    // What the popover needs of a tag-window label button.
    struct Label {
        QUuid id;
        QString label;
        CodableColor color;
    };

    static constexpr int kRowHeight = 22;
    static constexpr int kRowSpacing = 2;
    static constexpr int kContentInset = 6;

    MultiSelectLabelPopover(std::vector<Label> labelButtons, QSet<QUuid> initialSelectedIds,
                            std::function<void(const std::vector<QUuid>&)> onCommit);
    ~MultiSelectLabelPopover() override;

    // Shows the popover beside `rect` of `view` (above it when there is room).
    void show(const QRect& rect, QWidget* view);

    bool isShown() const;
    QWidget* popover() const { return m_popover; }
    // One row per label, in label order.
    QList<QWidget*> rows() const;
    bool isRowSelected(int index) const;

private:
    void popoverDidClose();
    void cancel();

    std::vector<Label> m_labelButtons;
    QSet<QUuid> m_initialSelectedIds;
    std::function<void(const std::vector<QUuid>&)> m_onCommit;
    QPointer<QWidget> m_popover;
    bool m_cancelled = false;
    bool m_committed = false;
};
