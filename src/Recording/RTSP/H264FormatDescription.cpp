/*
 * Reads the picture size out of an H.264 sequence parameter set and bundles it with both parameter
 * sets. make() checks the two NAL types and calls pictureSize(), which strips the escape bytes and
 * walks the SPS fields in order with a bit reader. Fields have variable length, so even unused
 * ones must be read to reach the size. Read failures stick in the reader, which lets the parser
 * test for them once near the end.
 */
#include "Recording/RTSP/H264FormatDescription.h"

#include <cstdint>

namespace {

// Reads bits of an RBSP (emulation-prevention bytes removed), most significant first. Every read
// past the end marks the reader failed instead of trapping.
class SPSBitReader {
public:
    explicit SPSBitReader(QByteArray rbsp)
        : m_bytes(std::move(rbsp)) {}

    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= m_bytes.size() * 8) {
                m_failed = true;
                return 0;
            }
            const auto byte = static_cast<unsigned char>(m_bytes[m_position / 8]);
            value = value << 1 | ((byte >> (7 - m_position % 8)) & 1);
            ++m_position;
        }
        return value;
    }

    // Exp-Golomb code: n zeros, a one, then n more bits. 00101 has two zeros and the tail 01, so
    // it gives 4 - 1 + 1 = 4. More than 31 zeros would not fit the result.
    std::uint32_t unsignedGolomb() {
        int leadingZeros = 0;
        while (!m_failed && bits(1) == 0) {
            if (++leadingZeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        if (m_failed)
            return 0;
        return static_cast<std::uint32_t>((std::uint64_t(1) << leadingZeros) - 1 + bits(leadingZeros));
    }

    std::int32_t signedGolomb() {
        const std::uint32_t code = unsignedGolomb();
        // Odd codes are positive and even ones negative or zero: 3 gives 2, and 4 gives -2.
        const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
        return code % 2 ? magnitude : -magnitude;
    }

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
    bool m_failed = false;
};

QByteArray withoutEmulationPrevention(const QByteArray& nal) {
    QByteArray rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (const char c : nal) {
        // An encoder puts a 3 after two zero bytes so that the data cannot look like a start code.
        // The count restarts after each one: 00 00 03 00 00 03 01 becomes 00 00 00 00 01.
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.append(c);
    }
    return rbsp;
}

// A scaling list's steps (delta_scale) lie in -128…127; a larger one is a damaged parameter set,
// which fails the reader rather than wrapping around.
void skipScalingList(SPSBitReader& reader, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !reader.failed(); ++j) {
        if (next != 0) {
            const std::int32_t delta = reader.signedGolomb();
            if (delta < -128 || delta > 127) {
                reader.fail();
                return;
            }
            // Adding 256 keeps the remainder from going negative. A first delta of -8 gives 0,
            // after which the list holds no more deltas and the loop reads nothing.
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

} // namespace

std::optional<H264FormatDescription::Size> H264FormatDescription::pictureSize(const QByteArray& sps) {
    if (sps.size() < 4 || (sps[0] & 0x1F) != 7)
        return std::nullopt;
    SPSBitReader reader(withoutEmulationPrevention(sps.mid(1)));
    const std::uint32_t profile = reader.bits(8);
    reader.bits(16); // constraint flags, level
    reader.unsignedGolomb();
    // 4:2:0 is implied for profiles that do not send the chroma format; those listed below do.
    std::uint32_t chromaFormat = 1;
    bool separateColourPlanes = false;
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        chromaFormat = reader.unsignedGolomb();
        if (chromaFormat > 3)
            return std::nullopt;
        if (chromaFormat == 3)
            separateColourPlanes = reader.bits(1);
        reader.unsignedGolomb(); // luma bit depth
        reader.unsignedGolomb(); // chroma bit depth
        reader.bits(1);
        if (reader.bits(1)) {
            // Six 4x4 lists of 16 entries come first, then 8x8 lists of 64: two of them, or six
            // for 4:4:4.
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12) && !reader.failed(); ++i) {
                if (reader.bits(1))
                    skipScalingList(reader, i < 6 ? 16 : 64);
            }
        }
        break;
    default:
        break;
    }
    reader.unsignedGolomb(); // log2 max frame number
    const std::uint32_t pocType = reader.unsignedGolomb();
    if (pocType == 0) {
        reader.unsignedGolomb();
    } else if (pocType == 1) {
        reader.bits(1);
        reader.signedGolomb();
        reader.signedGolomb();
        const std::uint32_t cycle = reader.unsignedGolomb();
        // The standard's upper limit, which also bounds the loop below.
        if (cycle > 255)
            return std::nullopt;
        for (std::uint32_t i = 0; i < cycle && !reader.failed(); ++i)
            reader.signedGolomb();
    }
    reader.unsignedGolomb(); // reference frames
    reader.bits(1);
    const std::uint64_t widthInMacroblocks = std::uint64_t(reader.unsignedGolomb()) + 1;
    const std::uint64_t heightInMapUnits = std::uint64_t(reader.unsignedGolomb()) + 1;
    const bool frameMacroblocksOnly = reader.bits(1);
    if (!frameMacroblocksOnly)
        reader.bits(1);
    reader.bits(1);
    std::uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (reader.bits(1)) {
        cropLeft = reader.unsignedGolomb();
        cropRight = reader.unsignedGolomb();
        cropTop = reader.unsignedGolomb();
        cropBottom = reader.unsignedGolomb();
    }
    // Reads past the end returned 0, so nothing computed from the fields may be used before this
    // test.
    if (reader.failed())
        return std::nullopt;
    const bool monochromeLike = chromaFormat == 0 || separateColourPlanes;
    // Crop offsets count chroma samples, so a subsampled direction moves two luma pixels per step.
    // Field coding doubles the vertical step again.
    const std::uint64_t cropUnitX = monochromeLike ? 1 : (chromaFormat == 3 ? 1 : 2);
    const std::uint64_t cropUnitY =
        (monochromeLike ? 1 : (chromaFormat == 1 ? 2 : 1)) * (frameMacroblocksOnly ? 1 : 2);
    // For 1080p in 4:2:0 with frame macroblocks, 120 x 68 macroblocks give 1920x1088; a bottom
    // crop of 4 in units of 2 removes 8 lines, leaving 1080.
    const std::uint64_t fullWidth = widthInMacroblocks * 16;
    const std::uint64_t fullHeight = heightInMapUnits * 16 * (frameMacroblocksOnly ? 1 : 2);
    const std::uint64_t cropX = cropUnitX * (cropLeft + cropRight);
    const std::uint64_t cropY = cropUnitY * (cropTop + cropBottom);
    // Tested before subtracting, because the unsigned difference would wrap around.
    if (cropX >= fullWidth || cropY >= fullHeight)
        return std::nullopt;
    const std::uint64_t width = fullWidth - cropX;
    const std::uint64_t height = fullHeight - cropY;
    if (width > 16384 || height > 16384)
        return std::nullopt;
    return Size{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<H264FormatDescription> H264FormatDescription::make(const QByteArray& sps,
                                                                 const QByteArray& pps) {
    // The PPS has its type checked but is not parsed, since the size comes from the SPS alone.
    if (pps.isEmpty() || (pps[0] & 0x1F) != 8)
        return std::nullopt;
    const std::optional<Size> size = pictureSize(sps);
    if (!size)
        return std::nullopt;
    return H264FormatDescription{sps, pps, size->width, size->height};
}
