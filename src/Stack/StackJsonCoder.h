#pragma once

#include "Stack/StackTypes.h"

#include <QByteArray>

#include <optional>

// The quick path of the stack form. Writing builds the compact bytes directly instead of through
// QJsonObject: the same bytes, keys in the sorted order Qt writes them, numbers and strings in
// Qt's spelling (any string that needs escaping, and the drawings, labels, colours and embedded
// stills, are still written by Qt). Reading takes the common shape of a stack file straight from
// the bytes; for anything else (an escape or a non-ASCII byte in a string, a null, an unknown or
// repeated key, a value of an unexpected type, embedded stills, a malformed document) it answers
// nullopt and the caller reads the file the general way, which gives the same records or the same
// error. Drawings, labels and colours found on the quick path are handed to their own readers.
//
// Pure; any thread.
namespace StackJsonCoder {

QByteArray encode(const Stack& stack);
std::optional<Stack> tryDecode(const QByteArray& json);

} // namespace StackJsonCoder
