#include "App/ApplicationTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace ApplicationTheme {

namespace {

// Every role of the disabled group: the Fusion style etches disabled menu text with the Light
// role, which a default palette leaves white, so a disabled entry would be drawn brighter than an
// enabled one. Here the etch matches the background (no visible etch) and the text is dimmed.
void setDisabledGroup(QPalette& palette, const QColor& window, const QColor& base, const QColor& button) {
    const QColor dimText(0xff, 0xff, 0xff, 0x40);
    const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::Disabled, role, color);
    };
    set(QPalette::Window, window);
    set(QPalette::WindowText, dimText);
    set(QPalette::Base, base);
    set(QPalette::AlternateBase, QColor(0x2f, 0x2f, 0x2f));
    set(QPalette::ToolTipBase, QColor(0x32, 0x32, 0x32));
    set(QPalette::ToolTipText, dimText);
    set(QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x26));
    set(QPalette::Text, dimText);
    set(QPalette::Button, button);
    set(QPalette::ButtonText, dimText);
    set(QPalette::BrightText, QColor(0xff, 0x45, 0x3a, 0x80));
    set(QPalette::Light, window);
    set(QPalette::Midlight, window);
    set(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    set(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    set(QPalette::Shadow, Qt::black);
    set(QPalette::Highlight, QColor(0x46, 0x46, 0x46));
    set(QPalette::HighlightedText, dimText);
    set(QPalette::Link, QColor(0x0a, 0x84, 0xff, 0x80));
    set(QPalette::LinkVisited, QColor(0x0a, 0x84, 0xff, 0x80));
}

} // namespace

void applyDark(QApplication& application) {
    application.setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor base(0x28, 0x28, 0x28);
    const QColor button(0x3a, 0x3a, 0x3a);
    const QColor text(0xff, 0xff, 0xff, 0xd9);
    const QColor accent(0x0a, 0x84, 0xff);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2f, 0x2f, 0x2f));
    palette.setColor(QPalette::ToolTipBase, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x3f));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x45, 0x3a));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The 3-D roles, which a default palette leaves light.
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    palette.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Shadow, Qt::black);
    setDisabledGroup(palette, window, base, button);
    application.setPalette(palette);
}

} // namespace ApplicationTheme
