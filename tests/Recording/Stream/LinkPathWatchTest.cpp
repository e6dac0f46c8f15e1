/*
 * Checks how a report about the network path becomes an interface label and a warning for a
 * capture. The first test passes hand-made paths to the static functions, so it touches no shared
 * state; the second drives the process's shared watch, first with whatever the machine reports and
 * then with a path set by hand.
 */
#include "Recording/Stream/LinkPathWatch.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using Path = LinkPathWatch::Path;

TEST(LinkPathWatch, LabelsAndWarnings) {
    struct Case {
        const char* name;
        std::optional<Path> path;
        std::optional<QString> label;
        std::optional<QString> warning;
    };
    const QString metered = QString::fromUtf8(" — a full game at the best rung will not fit through it");
    // The six flags are, in order: satisfied, wired, wi-fi, cellular, constrained, expensive. An
    // unsatisfied path gives neither label nor warning whatever its other flags; wired wins over
    // wi-fi, and constrained over expensive.
    const std::vector<Case> cases = {
        {"no report yet", std::nullopt, std::nullopt, std::nullopt},
        {"not satisfied", Path{false, true, false, false, true, true}, std::nullopt, std::nullopt},
        {"wired and wireless", Path{true, true, true, false, false, false}, QString("ethernet"),
         std::nullopt},
        {"other interface", Path{true, false, false, false, false, false}, std::nullopt, std::nullopt},
        {"constrained and expensive", Path{true, false, true, false, true, true}, QString("wi-fi"),
         QString::fromUtf8(
             "this computer is on a CONSTRAINED connection (Low Data Mode) — the system will ration the "
             "bandwidth this capture needs")},
        {"expensive cellular", Path{true, false, false, true, false, true}, QString("cellular"),
         "this computer is on an EXPENSIVE connection (cellular)" + metered},
        {"expensive wi-fi", Path{true, false, true, false, false, true}, QString("wi-fi"),
         "this computer is on an EXPENSIVE connection (a hotspot or metered link)" + metered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkPathWatch::interfaceLabel(c.path), c.label) << c.name;
        EXPECT_EQ(LinkPathWatch::warningForCapture(c.path), c.warning) << c.name;
    }
}

TEST(LinkPathWatch, SharedWatchAnswersWithOrWithoutABackend) {
    // Whatever the machine has (NetworkManager, glib, or no backend at all), the shared watch
    // reports a usable path once attached, and its readings come from any thread.
    LinkPathWatch& watch = LinkPathWatch::shared();
    QCoreApplication::processEvents();
    // Passes with no warning or with one that has text, so the machine's own network cannot decide
    // the result.
    EXPECT_FALSE(watch.warningForCapture().has_value() && watch.warningForCapture()->isEmpty());
    // No event processing follows, so the update must be readable as soon as it returns.
    watch.update(Path{true, false, false, true, false, true});
    EXPECT_EQ(watch.interfaceLabel(), QString("cellular"));
    EXPECT_TRUE(watch.warningForCapture()->contains("(cellular)"));
}
