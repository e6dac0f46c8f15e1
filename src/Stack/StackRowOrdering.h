#pragma once

#include "Stack/StackTypes.h"

#include <QStringList>

#include <vector>

// Puts stack rows in the order of a list of row names (the timeline's rows, or a tag-window
// template's buttons). A row whose name is not listed stays right behind the nearest listed row
// above it; rows above the first listed one stay on top. Pure; rows are neither added nor changed.
class StackRowOrdering {
public:
    StackRowOrdering() = delete;

    static std::vector<StackRow> ordered(const std::vector<StackRow>& rows, const QStringList& names);
};
