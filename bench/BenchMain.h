#pragma once

#include "Platform/Media/PictureMemory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// The main of every benchmark that touches settings or folders: a private home (ZENTU_HOME) so
// nothing reaches the real one, and a QCoreApplication for timers and queued calls.
#define ZENTU_BENCHMARK_MAIN()                                                                               \
    int main(int argc, char** argv) {                                                                        \
        Platform::Media::shareAllocatorArenas(); /* as the program does */                                   \
        QTemporaryDir home;                                                                                  \
        qputenv("ZENTU_HOME", home.path().toUtf8());                                                         \
        QCoreApplication application(argc, argv);                                                            \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
