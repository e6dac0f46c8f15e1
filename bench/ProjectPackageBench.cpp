// Main-thread cost of assembling and sealing a large project package, reading it back, and placing
// a video in a package by hard link at several sizes. The project cases run at 10,000 and 100,000
// tags (20 stacks of 200 clips each), so a step that grows faster than the project shows.
#include "BenchMain.h"
#include "Document/ProjectDocument.h"
#include "Platform/PackageSafeWrite.h"
#include "Stack/StackTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

std::unique_ptr<ProjectDocument> largeProject(int tagCount) {
    auto document = std::make_unique<ProjectDocument>();
    const QUrl video = QUrl::fromLocalFile("/videos/match.mov");
    std::vector<TagCategory> categories;
    for (int c = 0; c < 20; ++c) {
        categories.push_back(
            {QUuid::createUuid(), QStringLiteral("Button %1").arg(c), {0.2, 0.4, 0.6, 1}, true});
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < tagCount; ++i) {
        const TagCategory& category = categories[size_t(i % 20)];
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = i * 0.5;
        tag.duration = 4;
        tag.categoryId = category.id;
        tag.title = category.name;
        tag.notes = QStringLiteral("Button: %1 | Lead: 2s, Lag: 2s").arg(category.name);
        tag.videoURL = video;
        tag.createdAt = now;
        tag.modifiedAt = now;
        document->tagsData.tags.push_back(tag);
    }
    document->tagsData.categories = categories;
    for (int s = 0; s < 20; ++s) {
        Stack stack = Stack::make(video);
        StackRow row = StackRow::make(QStringLiteral("Row"));
        for (int c = 0; c < 200; ++c) {
            row.items.push_back(StackItem::make(
                StackItemContent::clip({QUuid::createUuid(), video, c * 1.0, c + 3.0, c * 1.0, c + 3.0})));
        }
        stack.rows.push_back(row);
        document->stacksData[QStringLiteral("Stack %1").arg(s)] = stack.encode();
    }
    return document;
}

// Main-thread part of a save: the package is assembled from copies of the fields; encoding and
// sealing each member is left to the writer thread.
void assemblePackageOnMainThread(benchmark::State& state) {
    const auto document = largeProject(int(state.range(0)));
    for (auto _ : state) {
        Platform::FileTree package = document->fileWrapper(ProjectDocument::typeName());
        benchmark::DoNotOptimize(package);
    }
}
BENCHMARK(assemblePackageOnMainThread)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

qint64 produceAll(const Platform::FileTree& tree) {
    qint64 bytes = 0;
    for (const auto& [name, child] : tree.children()) {
        bytes += child.isDirectory() ? produceAll(child)
                                     : child.regularFileContents().value_or(QByteArray()).size();
    }
    return bytes;
}

// The whole work: assembling plus encoding and sealing every member (the writer thread's share).
void assembleAndSealAllMembers(benchmark::State& state) {
    const auto document = largeProject(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = produceAll(document->fileWrapper(ProjectDocument::typeName()));
    }
    state.counters["packageBytes"] = double(bytes);
}
BENCHMARK(assembleAndSealAllMembers)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The tag member's text alone, before it is sealed.
void encodeTagMember(benchmark::State& state) {
    const auto document = largeProject(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray json = document->tagsData.encode(JsonDateForm::iso8601, JsonLayout::pretty);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(encodeTagMember)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The tag member as the writer thread makes it: its text encoded, counted and sealed.
void sealTagMember(benchmark::State& state) {
    const auto document = largeProject(int(state.range(0)));
    const Platform::FileTree package = document->fileWrapper(ProjectDocument::typeName());
    const Platform::FileTree* member = package.child(QStringLiteral("track.zentu-track"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> sealed = member->regularFileContents();
        bytes = sealed ? sealed->size() : 0;
        benchmark::DoNotOptimize(sealed);
    }
    state.counters["sealedBytes"] = double(bytes);
}
BENCHMARK(sealTagMember)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The writer thread's share of a save in place: sealing, writing, flushing and swapping the large
// project over its previous version.
void writePackageInPlace(benchmark::State& state) {
    QTemporaryDir dir;
    const auto document = largeProject(int(state.range(0)));
    const QString path = dir.filePath("Large.zentu");
    Platform::PackageWritePlan plan;
    plan.members = document->fileWrapper(ProjectDocument::typeName());
    Platform::writePackageSafely(path, plan);
    for (auto _ : state) {
        const auto report = Platform::writePackageSafely(path, plan);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(writePackageInPlace)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void readPackage(benchmark::State& state) {
    QTemporaryDir dir;
    const auto document = largeProject(int(state.range(0)));
    const QString path = dir.filePath("Large.zentu");
    Platform::PackageWritePlan plan;
    plan.members = document->fileWrapper(ProjectDocument::typeName());
    Platform::writePackageSafely(path, plan);
    for (auto _ : state) {
        ProjectDocument reader;
        reader.readFromURL(path, ProjectDocument::typeName());
        benchmark::DoNotOptimize(reader.tagsData.tags.size());
    }
}
BENCHMARK(readPackage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A video of the given size (a sparse file) placed in a package on the same file system.
void embedVideoByHardLink(benchmark::State& state) {
    QTemporaryDir dir;
    const QString video = dir.filePath("game.mov");
    {
        QFile file(video);
        file.open(QIODevice::WriteOnly);
        file.resize(state.range(0));
    }
    Platform::PackageWritePlan plan;
    plan.members = Platform::FileTree::directory();
    plan.members.addChild("track.zentu-track", Platform::FileTree::file("{}"));
    plan.placements = {{video, "media/game.mov"}};
    plan.carriedFolders.clear();
    int round = 0;
    for (auto _ : state) {
        const QString package = dir.filePath(QStringLiteral("P%1.zentu").arg(round++));
        const auto report = Platform::writePackageSafely(package, plan);
        benchmark::DoNotOptimize(report);
    }
    state.counters["bytes"] = double(state.range(0));
}
BENCHMARK(embedVideoByHardLink)
    ->Arg(1 << 20)
    ->Arg(1 << 30)
    ->Arg(qint64(16) << 30)
    ->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_BENCHMARK_MAIN()
