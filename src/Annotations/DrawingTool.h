#pragma once

// The drawing tools, `off` first.
enum class DrawingTool { off, freehand, line, arrow, circle, highlight, label };
