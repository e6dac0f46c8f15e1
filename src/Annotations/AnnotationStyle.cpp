#include "Annotations/AnnotationStyle.h"

#include <QFontDatabase>
#include <QFontInfo>

QFont AnnotationStyle::defaultLabelFont() {
    QFont font(QStringLiteral("Avenir Next"));
    if (!QFontDatabase::hasFamily(font.family())) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setPixelSize(24);
    font.setBold(true);
    font.setItalic(true);
    return font;
}
