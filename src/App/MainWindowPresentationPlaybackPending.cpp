// Stand-ins for the presentation playback until it joins this branch; removed with that merge.

#include "App/MainWindowController.h"

void MainWindowController::configurePresentation(double, bool) {}

void MainWindowController::invalidatePresentationDisplayTimer() {
    presentationDisplayTimer.reset();
}

std::function<std::optional<std::pair<double, double>>()>
MainWindowController::presentationDisplayProvider() {
    return {};
}

std::function<void(double)> MainWindowController::presentationSeekHandler() {
    return {};
}
