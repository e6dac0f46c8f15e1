#pragma once

#include <QString>

#include <cstdint>

// The stable text hash that names bookmark members, the per-source folders of "media" and the
// per-video folders of the frame store: h = 5381, then h = h * 33 + b for every UTF-8 byte b,
// wrapping modulo 2^64. The same in every run and build.
inline quint64 stableTextHash(const QString& text) {
    std::uint64_t hash = 5381;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        hash = hash * 33 + static_cast<unsigned char>(byte);
    }
    return hash;
}

// The hash in unsigned decimal, no sign, no leading zeros ("abc" gives "193485963").
inline QString stableTextHashText(const QString& text) {
    return QString::number(stableTextHash(text));
}
