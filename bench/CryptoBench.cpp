// AES-256-GCM sealing through Platform::Crypto against a plain OpenSSL EVP loop on the same bytes.
#include "Platform/Crypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Byte i holds the low eight bits of i * 31 (index 9 gives 279, stored as 23), so every run gets
// identical input without a random source.
QByteArray payload(std::int64_t size) {
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    return bytes;
}

void sealWithPlatformCrypto(benchmark::State& state) {
    const QByteArray key(32, '\x07');
    const QByteArray plain = payload(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::Crypto::sealAesGcm(plain, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sealWithPlainOpenSsl(benchmark::State& state) {
    const unsigned char key[32] = {7};
    unsigned char nonce[12] = {1};
    const QByteArray plain = payload(state.range(0));
    // GCM ciphertext is as long as its plaintext; the extra 28 bytes are 12 in front plus a
    // 16-byte tag, so 4096 bytes need 4124.
    QByteArray out(plain.size() + 28, Qt::Uninitialized);
    for (auto _ : state) {
        RAND_bytes(nonce, sizeof nonce); // the sealed form needs a fresh nonce every time
        // Created and freed inside the loop, so each timed seal includes the context's setup cost.
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce);
        int written = 0;
        int finalWritten = 0;
        auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + 12;
        EVP_EncryptUpdate(context, cipher, &written,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size()));
        // GCM adds no bytes here, but this call completes the tag, so it must precede the tag
        // read.
        EVP_EncryptFinal_ex(context, cipher + written, &finalWritten);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, cipher + written + finalWritten);
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// The 4096-byte run weighs per-call overhead most; the 5242880-byte run mostly shows cipher
// throughput.
BENCHMARK(sealWithPlatformCrypto)->Arg(4 << 10)->Arg(5 << 20);
BENCHMARK(sealWithPlainOpenSsl)->Arg(4 << 10)->Arg(5 << 20);
BENCHMARK_MAIN();
