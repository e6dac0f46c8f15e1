#pragma once

#include <QColor>

// The application's background greys.
namespace AppColors {
// Grey 0.11: the darkest surface, behind panes and unselected rows.
QColor surface();
// Grey 0.16: bars and chrome.
QColor chrome();
// Grey 0.2: raised panels.
QColor elevated();
} // namespace AppColors
