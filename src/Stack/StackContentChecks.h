#pragma once

#include "Stack/StackTypes.h"

#include <QString>

#include <optional>

// The checks every stack value passes where it enters the model from a caller or from outside (a
// stack file, another project): times are finite numbers, video URLs are file: URLs, and stills are
// named by names fit to be one file in a frames folder.
namespace StackContentChecks {

bool isFileURL(const QUrl& url);
// Finite times and a file: URL.
bool isStorable(const StackItemContent& content);
// A still's name as stored on an item: empty (no still) or an acceptable frame name.
bool isUsableFrameName(const QString& name);

// Why a stack read from outside cannot be taken, or none when it can: a non-file URL, a time
// that is not finite, or a still name that could leave its folder. Embedded frames are not looked at.
std::optional<QString> problemWith(const Stack& stack);

} // namespace StackContentChecks
