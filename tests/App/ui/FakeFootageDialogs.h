/*
 * Stands in for the footage panels so that a test runs without a user: a call notes what it was
 * given, then answers from fields the test has set. File choices are taken from the front of two
 * queues, one answer per call, while the save location, the reorder function and the question's
 * answer stay in force for later calls. Completions run inside the call itself, so the answers
 * must be in place before the test triggers a command.
 */
#pragma once

#include "App/FootageDialogs.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Answers the footage commands' panels from queues the test fills, and records what was shown.
// An empty queue answers Cancel.
class FakeFootageDialogs : public FootageDialogs {
public:
    struct Alert {
        QString message;
        QString informativeText;
        QStringList buttons;
    };
    // Reports into the dialogs object rather than into itself, because the caller owns the panel
    // and may have destroyed it before the test looks. The dialogs object must outlive its panels.
    struct Progress : ProgressPanel {
        explicit Progress(FakeFootageDialogs& owner)
            : owner(owner) {}
        void setFraction(double fraction) override { owner.lastFraction = fraction; }
        void close() override { ++owner.progressClosed; }
        FakeFootageDialogs& owner;
    };

    void chooseFiles(QWidget*, const OpenPanel& panel,
                     std::function<void(const QStringList& paths)> completion) override {
        openPanels.push_back(panel);
        if (filesToChoose.empty())
            return;
        const QStringList paths = filesToChoose.front();
        // Popped before the completion runs, so a completion that opens the panel again gets the
        // next entry.
        filesToChoose.pop_front();
        // A queued empty list is a Cancel that uses up its turn.
        if (!paths.isEmpty())
            completion(paths);
    }
    std::optional<QString> chooseFileModal(QWidget*, const OpenPanel& panel) override {
        openPanels.push_back(panel);
        if (modalAnswers.empty())
            return std::nullopt;
        const std::optional<QString> answer = modalAnswers.front();
        // A queued nullopt cancels this one call and leaves the answers behind it for later calls.
        modalAnswers.pop_front();
        return answer;
    }
    void chooseSaveLocation(QWidget*, const SavePanel& panel,
                            std::function<void(const QString& path)> completion) override {
        savePanels.push_back(panel);
        // Not consumed, unlike the queues; unset is Cancel, and the completion is not called.
        if (saveLocation)
            completion(*saveLocation);
    }
    std::optional<QString> chooseSaveLocationModal(QWidget*, const SavePanel& panel) override {
        savePanels.push_back(panel);
        return saveLocation;
    }
    void presentReorderSheet(QWidget*, const QList<QUrl>& urls,
                             std::function<void(const QList<QUrl>& ordered)> onComplete,
                             std::function<void()> onCancel) override {
        ++reorderSheets;
        if (reorder)
            onComplete(reorder(urls));
        else if (onCancel)
            onCancel();
    }
    void showSheetAlert(QWidget*, const QString& message, const QString& informativeText) override {
        sheetAlerts.push_back({message, informativeText, {QStringLiteral("OK")}});
    }
    void showAlert(QWidget*, const QString& message, const QString& informativeText) override {
        // Leaves the buttons empty, which tells a plain alert from a question that names its
        // buttons, as both go into this list.
        alerts.push_back({message, informativeText});
    }
    int ask(QWidget*, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        alerts.push_back({message, informativeText, buttons});
        return askAnswer;
    }
    std::unique_ptr<ProgressPanel> showProgress(QWidget*, const QString&,
                                                std::function<void()> onCancel) override {
        // Kept so that the test can cancel by calling it; a later panel replaces it.
        cancelProgress = std::move(onCancel);
        return std::make_unique<Progress>(*this);
    }

    std::deque<QStringList> filesToChoose;
    std::deque<std::optional<QString>> modalAnswers;
    std::optional<QString> saveLocation;
    // Unset: the reorder sheet is cancelled.
    std::function<QList<QUrl>(const QList<QUrl>&)> reorder = [](const QList<QUrl>& urls) { return urls; };
    int askAnswer = 0;

    std::vector<OpenPanel> openPanels;
    std::vector<SavePanel> savePanels;
    std::vector<Alert> alerts;
    std::vector<Alert> sheetAlerts;
    int reorderSheets = 0;
    std::function<void()> cancelProgress;
    // Starts below zero, so a reported fraction of 0 differs from no report.
    double lastFraction = -1;
    int progressClosed = 0;
};
