#pragma once

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/MediaError.h"

#include <QString>

namespace Platform::Media {

// Rewrites the complete fragmented movie at `path` as an ordinary movie of `fileType` with its index at
// the front. The samples are copied, not encoded again, into a hidden file beside it, which replaces the
// fragmented one in a single rename. Until then the fragmented movie is not touched: on any failure (a
// full disk, a file that does not read) it stays as it was, the partial copy is removed and the result
// is false with `error`. Blocks; any thread but the main one.
bool rewriteFragmentedMovie(const QString& path, AssetWriter::FileType fileType, MediaError* error);

} // namespace Platform::Media
