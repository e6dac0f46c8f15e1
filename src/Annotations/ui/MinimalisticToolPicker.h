#pragma once

#include "Annotations/DrawingTool.h"
#include "Stack/AnnotationStyles.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The drawing-tool picker of the control bar. Reads the last chosen styles from the settings
// ("zentu.arrowVariant", "zentu.lineStyle", "zentu.circleStyle"); the tool buttons come with the
// drawing tools. Main thread.
class MinimalisticToolPicker : public QWidget {
    Q_OBJECT
public:
    explicit MinimalisticToolPicker(QWidget* parent = nullptr);

    const std::vector<DrawingTool>& tools() const { return m_tools; }
    // The selected tool; none when no tool is selected.
    std::optional<DrawingTool> selectedTool() const { return m_selected; }

    ArrowVariant arrowVariant = ArrowVariant::single;
    LineStyle lineStyle = LineStyle::solid;
    CircleStyle circleStyle = CircleStyle::standard;

    std::function<void(DrawingTool)> onSelectionChanged;
    std::function<void(ArrowVariant)> onArrowVariantChanged;
    std::function<void(LineStyle)> onLineStyleChanged;
    std::function<void(CircleStyle)> onCircleStyleChanged;

    // `off` deselects every tool; a tool of the list selects it alone; then reports the selection.
    // A tool that is not in the list changes nothing.
    void setSelectedTool(DrawingTool tool);

    QSize sizeHint() const override;

private:
    std::vector<DrawingTool> m_tools;
    std::optional<DrawingTool> m_selected;
};
