#pragma once

#include <QtGlobal>

// Bounds on what a report may hold. Readers refuse records beyond them (library files, and slices and
// drags, which may come from another process), and edits that would pass them are refused, so every
// template the program writes reads back and no sheet arithmetic comes near overflowing.
namespace ReportLimits {

// Table origins, header positions in a drag, and the cell keys of a slice lie in 0…kMaxSheetIndex.
inline constexpr qint64 kMaxSheetIndex = 10'000;
inline constexpr qsizetype kMaxTables = 1'000;
inline constexpr qsizetype kMaxDimensionsPerAxis = 1'000;
// Cell bindings, and value-type overrides, of one table.
inline constexpr qsizetype kMaxCellRecords = 100'000;
inline constexpr qsizetype kMaxBindingDimensions = 1'000;
inline constexpr qsizetype kMaxAliases = 1'000;
// Nesting of arrays and objects; the deepest record the program writes has eight levels.
inline constexpr int kMaxJsonDepth = 32;
// Pasteboard records (slices and drags).
inline constexpr qsizetype kMaxPayloadBytes = 1024 * 1024;
// One library file, and the JSON inside it.
inline constexpr qsizetype kMaxLibraryFileBytes = 16 * 1024 * 1024;

} // namespace ReportLimits
