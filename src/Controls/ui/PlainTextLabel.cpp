#include "Controls/ui/PlainTextLabel.h"

#include <QFontMetrics>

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

QLabel* makeCentredTextLabel(QWidget* parent, int pixelSize, QFont::Weight weight, const QColor& colour,
                             int maxLines) {
    QLabel* label = makePlainTextLabel(QString(), pixelSize, weight, colour, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(maxLines > 1);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * maxLines + 2);
    return label;
}
