#pragma once

#include <QString>

#include <optional>

// The drawing tools, `off` first.
enum class DrawingTool { off, freehand, line, arrow, circle, highlight, label };

// The case name ("off", "freehand", ...): the value of a drawing's "annotationTool" key.
QString drawingToolName(DrawingTool tool);
std::optional<DrawingTool> drawingToolFromName(const QString& name);
