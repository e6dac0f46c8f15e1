// Any bytes given to the ".duvovuve" reader either fail with our error or give tags that keep the
// promises of TagListChecks.
#include "TagListChecks.h"
#include "Tagging/DuvovuveImporter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const TagExportData read = DuvovuveImporter::parse(input, QStringLiteral("fuzz.duvovuve"));
        TagListChecks::checkTags(read);
        TagListChecks::checkRoundTrips(read);
    } catch (const ZentuError&) {}
    return 0;
}
