#include "Annotations/DrawingTool.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<DrawingTool, const char*>, 7> kToolNames{{
    {DrawingTool::off, "off"},
    {DrawingTool::freehand, "freehand"},
    {DrawingTool::line, "line"},
    {DrawingTool::arrow, "arrow"},
    {DrawingTool::circle, "circle"},
    {DrawingTool::highlight, "highlight"},
    {DrawingTool::label, "label"},
}};

} // namespace

QString drawingToolName(DrawingTool tool) {
    for (const auto& [candidate, name] : kToolNames) {
        if (candidate == tool) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

std::optional<DrawingTool> drawingToolFromName(const QString& name) {
    for (const auto& [candidate, text] : kToolNames) {
        if (name == QLatin1String(text)) {
            return candidate;
        }
    }
    return std::nullopt;
}
