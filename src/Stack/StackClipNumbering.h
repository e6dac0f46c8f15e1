#pragma once

#include "Stack/StackTypes.h"

#include <QUuid>

#include <map>
#include <vector>

// The display numbers of the clips of one row: consecutive clips of one source tag share a number,
// even with stop frames between them, so the pieces of a split clip keep one number. Pure.
class StackClipNumbering {
public:
    StackClipNumbering() = delete;

    // Item id -> number, from 1 in each call. Stop frames get no entry and break no run.
    static std::map<QUuid, qint64> numbers(const std::vector<StackItem>& itemsInRowOrder);
};
