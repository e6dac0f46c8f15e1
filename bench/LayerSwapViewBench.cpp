// A hundred standby swaps in one player view, as the live review makes them: a second player on the
// same 1080p file is added as a hidden layer, sought to the next time, and shown once the view says
// its picture is ready; the old player is then dropped. Each step is painted at once. Reported:
// the time from starting a swap to showing it, paints that found no picture (must stay 0), and the
// process's threads and resident memory after the 10th and the 100th swap (both must stay flat).
#include "MediaBenchSupport.h"

#include "Platform/ui/PlayerView.h"
#include "ViewBenchMain.h"

using namespace Platform;
using namespace Platform::Media;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSwaps = 100;

QStringList threadNames() {
    QStringList names;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    names.sort();
    return names;
}

int threads() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1 << 20);
}

std::unique_ptr<Player> playerAt(PlayerView& view, Player* current, const QString& path, double seconds) {
    auto standby = std::make_unique<Player>();
    standby->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
    std::vector<PlayerView::Layer> layers;
    if (current)
        layers.push_back({current, nullptr, 1.0});
    layers.push_back({standby.get(), nullptr, current ? 0.0 : 1.0});
    view.setLayers(layers);
    standby->seek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero(), MediaTime::zero());
    if (!MediaBench::waitFor([&] { return view.isReadyForDisplay(standby.get()); }, 10000))
        throw std::runtime_error("the standby never became ready");
    return standby;
}

void StandbySwaps(benchmark::State& state) {
    const QString path = MediaBench::fixture1080p60();
    PlayerView view;
    view.resize(960, 540);
    view.show();
    std::unique_ptr<Player> current = playerAt(view, nullptr, path, 1.0);
    view.repaint();
    // The first swaps make what stays for the process (thread pools, the audio search).
    for (int i = 0; i < 3; ++i) {
        auto next = playerAt(view, current.get(), path, 2.0 + i);
        view.setLayers({{next.get(), nullptr, 1.0}});
        current = std::move(next);
    }
    MediaBench::waitFor([] { return false; }, 500);
    std::vector<double> seconds;
    std::int64_t emptyPaints = 0;
    // Threads and memory are compared at the same step of a swap: after the 10th and the 100th.
    int threadsAt10 = 0;
    int threadsMax = 0;
    double memoryAt10 = 0;
    for (auto _ : state) {
        const std::int64_t emptyBefore = view.emptyPaints();
        for (int i = 0; i < kSwaps; ++i) {
            const auto start = Clock::now();
            auto next = playerAt(view, current.get(), path, 5.0 + (i * 7) % 50 + 0.25);
            view.repaint(); // the standby hidden: the old picture
            view.setLayers({{current.get(), nullptr, 1.0}, {next.get(), nullptr, 1.0}});
            view.repaint(); // the new picture over the old one
            seconds.push_back(MediaBench::since(start));
            view.setLayers({{next.get(), nullptr, 1.0}});
            view.repaint();
            current = std::move(next); // the old player goes
            threadsMax = std::max(threadsMax, threads());
            if (i == 9) {
                threadsAt10 = threads();
                memoryAt10 = residentMegabytes();
                if (qEnvironmentVariableIsSet("ZENTU_BENCH_THREAD_NAMES"))
                    std::fprintf(stderr, "threads after 10: %s\n", qPrintable(threadNames().join(',')));
            }
        }
        emptyPaints += view.emptyPaints() - emptyBefore;
    }
    if (qEnvironmentVariableIsSet("ZENTU_BENCH_THREAD_NAMES"))
        std::fprintf(stderr, "threads after 100: %s\n", qPrintable(threadNames().join(',')));
    MediaBench::report(state, seconds);
    state.counters["empty_paints"] = static_cast<double>(emptyPaints);
    state.counters["threads_10th"] = threadsAt10;
    state.counters["threads_100th"] = threads();
    state.counters["threads_max"] = threadsMax;
    state.counters["rss_growth_mb"] = residentMegabytes() - memoryAt10;
}

} // namespace

BENCHMARK(StandbySwaps)->Iterations(1)->Unit(benchmark::kMillisecond);

ZENTU_VIEW_BENCHMARK_MAIN(true);
