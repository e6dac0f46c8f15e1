/*
 * Stores each request together with its completion instead of showing anything, so a test decides
 * when and how it is answered. The overrides append to lists that stay readable afterwards, and
 * the answer functions take the oldest pending completion out of its list before running it, since
 * that completion may open the next dialog. Open and save panels share one completion queue and
 * are therefore answered in the order shown, whichever kind they are. The modal question is the
 * exception: it returns a preset answer at once, so the test sets that answer before the command
 * runs.
 */
#pragma once

#include "Tagging/InterchangeDialogs.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace TestSupport {

// Records every panel and alert of the import and export commands and lets the test answer them,
// in the order they were shown.
class FakeInterchangeDialogs : public InterchangeDialogs {
public:
    struct Alert {
        AlertStyle style;
        QString message;
        QString text;
        QStringList buttons;
        // Empty for modal alerts and once the alert has been answered; answerAlert tells waiting
        // alerts by it.
        std::function<void(int)> completion;
    };
    // A progress sheet as the commands see it: its title, the shares it was moved to, and whether
    // its last holder let it go (the sheet closed).
    struct ProgressSheet {
        QString title;
        std::function<void()> onCancel;
        std::vector<double> fractions;
        bool closed = false;
    };
    struct AnchorRequest {
        std::vector<ImportAnchorCandidate> candidates;
        std::function<void(std::optional<ImportAnchor>)> completion;
        QString howRead;
    };

    void chooseFile(const OpenPanel& panel, std::function<void(std::optional<QString>)> completion) override {
        openPanels.push_back(panel);
        fileCompletions.push_back(std::move(completion));
    }
    void chooseSaveLocation(const SavePanel& panel,
                            std::function<void(std::optional<QString>)> completion) override {
        savePanels.push_back(panel);
        fileCompletions.push_back(std::move(completion));
    }
    void showAlert(AlertStyle style, const QString& message, const QString& text, const QStringList& buttons,
                   std::function<void(int)> completion) override {
        alerts.push_back({style, message, text, buttons, std::move(completion)});
    }
    int askModal(AlertStyle style, const QString& message, const QString& text,
                 const QStringList& buttons) override {
        modalAlerts.push_back({style, message, text, buttons, {}});
        return modalAnswer;
    }
    void chooseImportAnchor(SharedImportAnchorCandidates candidates, const QString& howRead,
                            std::function<void(std::optional<ImportAnchor>)> completion) override {
        // A null candidate pointer is recorded as an empty list. The candidates are copied, so the
        // test can still read them after the command releases its shared list.
        anchorRequests.push_back({candidates ? *candidates : std::vector<ImportAnchorCandidate>(),
                                  std::move(completion), howRead});
    }

    std::shared_ptr<Progress> showProgress(const QString& title, std::function<void()> onCancel) override {
        // The record and the returned handle share this sheet. When the command drops its last
        // handle, the handle's destructor sets `closed`, while the record here lives on for the
        // test to read.
        auto sheet = std::make_shared<ProgressSheet>(ProgressSheet{title, std::move(onCancel), {}, false});
        progressSheets.push_back(sheet);
        return std::make_shared<ShownProgress>(sheet);
    }
    // Presses Cancel on the newest sheet.
    void cancelProgress() { progressSheets.back()->onCancel(); }

    // Answers the oldest open or save panel.
    void answerFile(std::optional<QString> path) {
        // Needs a panel waiting. The completion leaves the queue before it runs, so a panel it
        // opens lines up behind the ones still pending.
        auto completion = std::move(fileCompletions.front());
        fileCompletions.pop_front();
        completion(std::move(path));
    }
    // Answers the oldest alert still waiting.
    void answerAlert(int button) {
        for (Alert& alert : alerts) {
            // Answered alerts stay in the list for alertMessages, so the waiting one is found by
            // its completion: with three alerts and the first answered, the next call answers the
            // second.
            if (alert.completion) {
                auto completion = std::move(alert.completion);
                // A moved-from std::function has no specified state, so it is emptied explicitly;
                // otherwise a later call could pick this alert again.
                alert.completion = nullptr;
                completion(button);
                // The completion may show another alert and reallocate `alerts`, so neither the
                // loop nor `alert` may be used after it.
                return;
            }
        }
    }
    void answerAnchor(std::optional<ImportAnchor> anchor) {
        auto completion = std::move(anchorRequests.front().completion);
        anchorRequests.pop_front();
        completion(std::move(anchor));
    }
    QStringList alertMessages() const {
        QStringList messages;
        for (const Alert& alert : alerts) {
            messages << alert.message;
        }
        return messages;
    }

    std::vector<OpenPanel> openPanels;
    std::vector<SavePanel> savePanels;
    std::deque<std::function<void(std::optional<QString>)>> fileCompletions;
    std::vector<Alert> alerts;
    std::vector<Alert> modalAlerts;
    std::deque<AnchorRequest> anchorRequests;
    std::vector<std::shared_ptr<ProgressSheet>> progressSheets;
    int modalAnswer = 1;

private:
    class ShownProgress : public Progress {
    public:
        explicit ShownProgress(std::shared_ptr<ProgressSheet> sheet)
            : m_sheet(std::move(sheet)) {}
        ~ShownProgress() override { m_sheet->closed = true; }
        void update(double fraction) override { m_sheet->fractions.push_back(fraction); }

    private:
        std::shared_ptr<ProgressSheet> m_sheet;
    };
};

} // namespace TestSupport
