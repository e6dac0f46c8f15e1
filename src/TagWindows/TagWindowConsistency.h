#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QStringList>

#include <vector>

// Read-only checks of a tag-window template that the tag window's controller runs and reports.
namespace TagWindowConsistency {

// More issues than this bring up an alert.
constexpr int kAlertThreshold = 3;

// Duplicate hotkeys (compared in lower case; every repeat is one issue), buttons with an empty label,
// and buttons with a negative lead or lag time, in that order.
QStringList issues(const TagWindowTemplate& tagTemplate);

// The label buttons that take labels (modes latestEngaged and latestFinalized), stably sorted by order.
std::vector<CustomTagButton> orderedLabelButtons(const CustomTagWindow& window);

// The text with control characters written as \u escapes, for log lines that carry names from files.
QString escapedForLog(const QString& text);

} // namespace TagWindowConsistency
