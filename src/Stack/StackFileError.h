#pragma once

#include "Shared/ZentuError.h"

// A stack file that cannot be read, taken or written. The text is for the user.
class StackFileError : public ZentuError {
public:
    enum Code { unreadable = 1, tooLarge, unacceptable, writeFailed };
    StackFileError(Code code, const QString& text)
        : ZentuError(QStringLiteral("StackFile"), code, text) {}
};
