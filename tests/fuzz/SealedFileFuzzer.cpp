// Any bytes given to the sealed-file codec either open (plain pass-through or a valid sealed file) or
// fail with its one error; sealing then opening gives the bytes back.
#include "Shared/ZentuCrypto.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QByteArray opened = ZentuCrypto::open(input);
        if (!input.startsWith(ZentuCrypto::magic()) && opened != input) {
            std::abort(); // data without the magic must pass through unchanged
        }
    } catch (const ZentuCrypto::CryptoError&) {
        if (!input.startsWith(ZentuCrypto::magic())) {
            std::abort(); // only sealed data can be damaged
        }
    }
    if (ZentuCrypto::open(ZentuCrypto::seal(input)) != input) {
        std::abort();
    }
    return 0;
}
