#pragma once

#include <QByteArray>

#include <optional>

namespace Platform {

// OpenSSL-backed primitives. Thread-safe.
namespace Crypto {
constexpr int kAesGcmNonceSize = 12;
constexpr int kAesGcmTagSize = 16;

// AES-256-GCM with a fresh random 12-byte nonce; returns nonce ‖ ciphertext ‖ 16-byte tag.
// `key` must be 32 bytes; returns nullopt on a wrong key size or an OpenSSL failure.
std::optional<QByteArray> sealAesGcm(const QByteArray& plaintext, const QByteArray& key);
// Opens a combined box made by sealAesGcm; nullopt when it is too short or fails authentication.
std::optional<QByteArray> openAesGcm(const QByteArray& combined, const QByteArray& key);

QByteArray sha256(const QByteArray& data);
QByteArray md5(const QByteArray& data);
// Cryptographically secure random bytes.
QByteArray randomBytes(int count);
} // namespace Crypto

} // namespace Platform
