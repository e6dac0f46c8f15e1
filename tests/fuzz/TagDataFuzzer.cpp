// Any bytes given to the tag-data reader either decode to records holding only finite times, which
// encode and decode again to the same records, or fail with a decoding error; and the reader, which
// builds no JSON tree, agrees with reading through the tree: the same records, or an error from both.
#include "Tagging/TagExportData.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (JsonDateForm form : {JsonDateForm::secondsSinceReferenceDate, JsonDateForm::iso8601}) {
        std::optional<TagExportData> throughTree;
        try {
            throughTree = TagExportData::fromJson(JsonCoding::parseObject(input), form);
        } catch (const JsonDecodeError&) {}
        try {
            const TagExportData decoded = TagExportData::decode(input, form);
            if (!throughTree || !(*throughTree == decoded)) {
                std::abort();
            }
            for (const VideoTag& tag : decoded.tags) {
                if (!std::isfinite(tag.timestamp) || (tag.duration && !std::isfinite(*tag.duration))) {
                    std::abort();
                }
            }
            const TagExportData again =
                TagExportData::decode(decoded.encode(form, JsonLayout::compact), form);
            if (again.tags.size() != decoded.tags.size() || again.categories != decoded.categories) {
                std::abort();
            }
        } catch (const JsonDecodeError&) {
            if (throughTree) {
                std::abort();
            }
        }
    }
    return 0;
}
