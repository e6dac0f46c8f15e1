#include "Controls/ui/PlainTextLabel.h"

QLabel* makePlainTextLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour,
                           QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
