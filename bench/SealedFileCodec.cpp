// The sealed-file codec on a 5 MB track file, against raw zlib deflate plus OpenSSL AES-GCM (through
// the platform crypto layer) on the same bytes.
#include "Platform/Crypto.h"
#include "Shared/ZentuCrypto.h"
#include "Tagging/TagExportData.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

// A realistic track file: categories, tags with labels and notes, compact JSON, about 5 MB.
const QByteArray& trackJson() {
    static const QByteArray json = [] {
        TagExportData data;
        for (int c = 0; c < 12; ++c) {
            data.categories.push_back(
                {QUuid::createUuid(), QStringLiteral("Button %1").arg(c), {0.1, 0.5, 0.9, 1}, true});
        }
        const QUrl video = QUrl::fromLocalFile(QStringLiteral("/Users/coach/Matches/2026-03-05 Final.mp4"));
        int i = 0;
        while (true) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.timestamp = i * 1.37;
            tag.duration = 4.5 + (i % 7);
            tag.categoryId = data.categories[size_t(i % 12)].id;
            tag.title = data.categories[size_t(i % 12)].name;
            tag.notes = QStringLiteral("Button: %1 | Lead: 2s, Lag: 3s | Timestamp: %2 | note %3")
                            .arg(tag.title)
                            .arg(tag.timestamp)
                            .arg(i);
            tag.videoURL = video;
            tag.appliedLabels.push_back({QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Good"),
                                         QDateTime::currentDateTimeUtc()});
            tag.createdAt = QDateTime::currentDateTimeUtc();
            tag.modifiedAt = tag.createdAt;
            data.tags.push_back(tag);
            if (++i % 1000 == 0 &&
                data.encode(JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact).size() >=
                    (5 << 20)) {
                break;
            }
        }
        return data.encode(JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact);
    }();
    return json;
}

const QByteArray& key() {
    static const QByteArray bytes = Platform::Crypto::sha256("benchmark key");
    return bytes;
}

QByteArray rawDeflate(const QByteArray& input) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray output(qsizetype(deflateBound(&stream, uLong(input.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    deflate(&stream, Z_FINISH);
    output.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return output;
}

QByteArray rawInflate(const QByteArray& input, qsizetype size) {
    z_stream stream{};
    inflateInit2(&stream, -15);
    QByteArray output(size, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return output;
}

void sealTrackFile(benchmark::State& state) {
    const QByteArray& json = trackJson();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZentuCrypto::seal(json));
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

void rawDeflateThenAesGcm(benchmark::State& state) {
    const QByteArray& json = trackJson();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Platform::Crypto::sealAesGcm(rawDeflate(json), key()));
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

void openTrackFile(benchmark::State& state) {
    const QByteArray& json = trackJson();
    const QByteArray sealed = ZentuCrypto::seal(json);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZentuCrypto::open(sealed));
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

void aesGcmThenRawInflate(benchmark::State& state) {
    const QByteArray& json = trackJson();
    const QByteArray box = *Platform::Crypto::sealAesGcm(rawDeflate(json), key());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawInflate(*Platform::Crypto::openAesGcm(box, key()), json.size()));
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

} // namespace

BENCHMARK(sealTrackFile)->Unit(benchmark::kMillisecond);
BENCHMARK(rawDeflateThenAesGcm)->Unit(benchmark::kMillisecond);
BENCHMARK(openTrackFile)->Unit(benchmark::kMillisecond);
BENCHMARK(aesGcmThenRawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
