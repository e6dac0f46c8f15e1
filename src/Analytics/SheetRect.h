#pragma once

#include <QtGlobal>

// A block of sheet cells: the frame of a table, or the outline of a header line.
struct SheetRect {
    qint64 row = 0;
    qint64 col = 0;
    qint64 height = 0;
    qint64 width = 0;

    friend bool operator==(const SheetRect&, const SheetRect&) = default;
};
