#pragma once

#include "Analytics/ReportValueType.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The small popover in which the user chooses what a report cell shows: "Count", "Time" and, where a
// default applies, "Use Default". It marks the current choice and hands the chosen value (none for
// the default) to onCommit, then closes. Escape or a click elsewhere closes it without a choice.
// Callers keep the last one alive. Main thread.
class ValueTypePopover : public QObject {
    Q_OBJECT
public:
    struct Option {
        QString title;
        std::optional<ReportValueType> value;
        bool isCurrent = false;
    };

    // Without an override and with a default allowed, "Use Default" is current; otherwise the option
    // of `resolved`.
    ValueTypePopover(ReportValueType resolved, bool isOverridden, bool allowsDefault,
                     std::function<void(std::optional<ReportValueType>)> onCommit, QObject* parent = nullptr);
    ~ValueTypePopover() override;

    // Shows the popover above the rectangle of `view` (below it when there is no room above).
    void show(const QRect& rect, QWidget* view);
    void close();
    bool isShown() const;

    const std::vector<Option>& options() const { return m_options; }
    // The shown popup window, for tests; null while closed.
    QWidget* popover() const { return m_popover; }
    // What a click on the row of option `index` does.
    void choose(size_t index);

    std::function<void(std::optional<ReportValueType>)> onCommit;

private:
    QWidget* buildContent();

    std::vector<Option> m_options;
    QPointer<QWidget> m_popover;
};
