#pragma once

#include <QColor>
#include <QImage>

// The brand accent and the application icon.
namespace ZentuBrand {
// Red 0.2, green 0.47, blue 0.96.
QColor accent();
// The application's window icon when one of at least 32 pixels is set; otherwise the bundled logo.
// A null image when neither exists.
QImage appIconImage();
} // namespace ZentuBrand
