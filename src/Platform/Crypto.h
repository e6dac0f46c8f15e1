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

// Sets OpenSSL up; call once on the main thread at start, before any other thread can use it.
// OpenSSL is then never torn down at exit: each thread's own OpenSSL state is freed when that
// thread ends, which threads finishing while the process winds down (a worker ended by a static's
// destructor, a detached one) still do after the exit handlers have run.
void initialize();
} // namespace Crypto

} // namespace Platform
