#pragma once

#include <QFont>
#include <QLabel>

// A label that shows its text as plain text in the given pixel size, weight and colour.
QLabel* makePlainTextLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour,
                           QWidget* parent = nullptr);
