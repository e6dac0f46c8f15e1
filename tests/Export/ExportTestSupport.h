#pragma once

// Shared by the export tests (tests/Export and tests/Export/ui): scripted dialogs, stack items and
// a wait that runs the event loop.

#include "Export/ExportDialogs.h"
#include "Stack/StackTypes.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ExportTest {

// Answers the export's alerts and panels from a script and records what was shown.
class ScriptedDialogs : public ExportDialogs {
public:
    struct Shown {
        QString kind; // "ask", "save", "refused", "folder", "alert"
        QString message;
        QString text;
        QStringList buttons;
    };

    std::deque<int> answers;   // for ask(): the button index; -1 when empty
    std::deque<QString> paths; // for the panels: a path, or empty for Cancel
    std::vector<Shown> shown;
    std::vector<SavePanel> savePanels;

    int ask(const QString& message, const QString& informativeText, const QStringList& buttons) override {
        shown.push_back({"ask", message, informativeText, buttons});
        if (answers.empty())
            return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // As the program's panel: a path the panel's refusal turns away is told ("refused", with the path
    // and the reason) and the panel takes the next path.
    void chooseSaveLocation(const SavePanel& panel, std::function<void(const QString&)> completion) override {
        shown.push_back({"save", panel.title, panel.proposedName, {}});
        savePanels.push_back(panel);
        QString path = next();
        while (!path.isEmpty() && panel.refusal) {
            const std::optional<QString> why = panel.refusal(path);
            if (!why)
                break;
            shown.push_back({"refused", path, *why, {}});
            path = next();
        }
        if (!path.isEmpty())
            completion(path);
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& message) override {
        shown.push_back({"folder", title, message, {}});
        const QString path = next();
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    void showAlert(Style style, const QString& message, const QString& informativeText) override {
        shown.push_back({style == Style::warning ? "warning" : "alert", message, informativeText, {}});
    }

    int count(const QString& kind) const {
        return int(std::count_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.kind == kind; }));
    }

private:
    QString next() {
        if (paths.empty())
            return {};
        const QString path = paths.front();
        paths.pop_front();
        return path;
    }
};

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    return TestSupport::waitUntil(done, timeoutMs);
}

// A 320 x 240, 30 fps source with sound (or without), key frames every 10 frames.
inline QString source(double seconds = 4.0, bool withAudio = true, QSize size = QSize(320, 240)) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.withAudio = withAudio;
    recipe.keyFrameInterval = 10;
    recipe.width = size.width();
    recipe.height = size.height();
    return TestSupport::MediaFixtures::movie(recipe);
}

inline StackItem clipItem(const QString& path, double start, double end, std::optional<QString> note = {}) {
    StackClip clip;
    clip.sourceTagId = QUuid::createUuid();
    clip.videoURL = QUrl::fromLocalFile(path);
    clip.trimStart = clip.originalTagStart = start;
    clip.trimEnd = clip.originalTagEnd = end;
    StackItem item = StackItem::make(StackItemContent::clip(clip));
    item.note = std::move(note);
    return item;
}

inline StackItem stopFrameItem(const QString& videoPath, double seconds, const QString& imageFilename = {}) {
    StackStopFrame stopFrame;
    stopFrame.videoURL = QUrl::fromLocalFile(videoPath);
    stopFrame.captureTime = 0;
    stopFrame.displayDuration = seconds;
    stopFrame.imageFilename = imageFilename;
    return StackItem::make(StackItemContent::stopFrame(stopFrame));
}

// The picture of `path` at `seconds`, decoded by the ffmpeg command line (null when it fails).
inline QImage frameAt(const QString& path, double seconds) {
    QTemporaryDir dir;
    const QString png = dir.filePath("frame.png");
    TestSupport::MediaFixtures::runFfmpeg(
        {"-ss", QString::number(seconds), "-i", path, "-frames:v", "1", png});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per channel of two images over `area` (the whole image when empty).
inline double meanDifference(const QImage& a, const QImage& b, QRect area = {}) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    if (area.isEmpty())
        area = a.rect();
    double total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return total / (3.0 * area.width() * area.height());
}

} // namespace ExportTest
