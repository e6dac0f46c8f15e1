/*
 * Stands in for the window's dialogs without opening any UI: what the window asks for is stored in
 * public vectors, and the reply comes from fields the test sets beforehand. It all runs
 * synchronously, so a file completion has already returned when chooseFiles does.
 */
#pragma once

#include "App/MainWindowDialogs.h"

#include <vector>

// Records the window's panels and alerts and answers them as told.
class FakeMainWindowDialogs : public MainWindowDialogs {
public:
    struct Alert {
        QString message;
        QString informativeText;
        QStringList buttons;
    };

    void chooseFiles(const OpenPanel& panel, std::function<void(const QStringList&)> completion) override {
        panels.push_back(panel);
        // Cancelling means the completion is not called at all, rather than called with an empty
        // list.
        if (!chosenPaths.isEmpty())
            completion(chosenPaths);
    }
    int ask(AlertStyle, const QString& message, const QString& informativeText,
            const QStringList& buttons) override {
        alerts.push_back({message, informativeText, buttons});
        return answer;
    }
    void showSheetAlert(QWidget*, const QString& message, const QString& informativeText) override {
        sheetAlerts.push_back({message, informativeText, {QStringLiteral("OK")}});
    }

    QStringList chosenPaths; // empty: the panel is cancelled
    int answer = 1;
    std::vector<OpenPanel> panels;
    std::vector<Alert> alerts;
    std::vector<Alert> sheetAlerts;
};
