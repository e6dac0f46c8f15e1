#pragma once

#include "Platform/DocumentError.h"

#include <QString>

// Why a save failed, in the user's words, and what to do about it. The error's own description
// names the mechanism ("Could not lock …: Permission denied"); it belongs in the log, not in the
// alert.
struct SaveErrorText {
    QString reason; // "The disk is full."
    QString advice; // what the user can do now
};

// The words for `error`: a full disk, a folder or disk the user cannot write to; any other failure
// keeps its own description with the general advice.
SaveErrorText saveErrorText(const Platform::DocumentError& error);

// Whether `error` is a save that found no room: a full disk, or a quota or file size limit reached.
bool saveFailedForLackOfRoom(const Platform::DocumentError& error);
