#include "App/ApplicationTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace ApplicationTheme {

void applyDark(QApplication& application) {
    application.setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor base(0x28, 0x28, 0x28);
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
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x45, 0x3a));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0xff, 0xff, 0xff, 0x40));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xff, 0xff, 0xff, 0x40));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xff, 0xff, 0xff, 0x40));
    application.setPalette(palette);
}

} // namespace ApplicationTheme
