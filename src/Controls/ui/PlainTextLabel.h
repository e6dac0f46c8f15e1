#pragma once

#include <QFont>
#include <QLabel>

// A label that shows its text as plain text in the given pixel size, weight and colour.
QLabel* makePlainTextLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour,
                           QWidget* parent = nullptr);

// A centred plain-text label of at most `maxLines` lines (wrapping when more than one), as the empty
// states of the panes show their headline and hints.
QLabel* makeCentredTextLabel(QWidget* parent, int pixelSize, QFont::Weight weight, const QColor& colour,
                             int maxLines);
