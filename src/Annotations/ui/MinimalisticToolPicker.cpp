#include "Annotations/ui/MinimalisticToolPicker.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

MinimalisticToolPicker::MinimalisticToolPicker(QWidget* parent)
    : QWidget(parent)
    , m_tools{DrawingTool::freehand, DrawingTool::line,      DrawingTool::arrow,
              DrawingTool::circle,   DrawingTool::highlight, DrawingTool::label} {
    const auto& defaults = Platform::UserDefaults::standard();
    arrowVariant =
        arrowVariantFromName(defaults.string(QStringLiteral("zentu.arrowVariant")).value_or(QString()))
            .value_or(ArrowVariant::single);
    lineStyle = lineStyleFromName(defaults.string(QStringLiteral("zentu.lineStyle")).value_or(QString()))
                    .value_or(LineStyle::solid);
    circleStyle =
        circleStyleFromName(defaults.string(QStringLiteral("zentu.circleStyle")).value_or(QString()))
            .value_or(CircleStyle::standard);
}

void MinimalisticToolPicker::setSelectedTool(DrawingTool tool) {
    if (tool != DrawingTool::off && std::find(m_tools.begin(), m_tools.end(), tool) == m_tools.end()) {
        return;
    }
    m_selected = tool == DrawingTool::off ? std::nullopt : std::optional<DrawingTool>(tool);
    update();
    if (onSelectionChanged) {
        onSelectionChanged(m_selected.value_or(DrawingTool::off));
    }
}

QSize MinimalisticToolPicker::sizeHint() const {
    return QSize(0, 22);
}
