#pragma once

#include "Stack/StackTypes.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// One stack item prepared for a movie export: for a stop frame its still with its drawings painted
// over it (none for clips, and for a stop frame whose picture could not be loaded).
struct StackExportItem {
    StackItem stackItem;
    std::optional<QImage> compositedImage;
    QString rowName;
};

// The items of one stack row, in stack order.
struct StackExportRowGroup {
    QString rowName;
    std::vector<StackExportItem> items;
};

// A source video of a multi-video project, in timeline order.
struct StackExportSource {
    QUrl url;
    double duration = 0; // seconds
};
