#pragma once

class QWidget;

namespace WindowPlacement {
// Moves a top-level window so its frame is centred in the primary screen's free area (the area the
// panels and docks leave). Nothing happens without a screen, as under some test platforms.
void centreOnScreen(QWidget* window);
} // namespace WindowPlacement
