#pragma once

#include "Platform/Media/PictureMemory.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// The main of a benchmark that draws with the widgets: a private home (ZENTU_HOME) and a
// QApplication. With `offscreenByDefault` it draws offscreen unless QT_QPA_PLATFORM says otherwise;
// without, it uses the display it is given (a real window under Xvfb).
#define ZENTU_VIEW_BENCHMARK_MAIN(offscreenByDefault)                                                        \
    int main(int argc, char** argv) {                                                                        \
        Platform::Media::shareAllocatorArenas(); /* as the program does */                                   \
        QTemporaryDir home;                                                                                  \
        qputenv("ZENTU_HOME", home.path().toUtf8());                                                         \
        if ((offscreenByDefault) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        }                                                                                                    \
        QApplication application(argc, argv);                                                                \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
