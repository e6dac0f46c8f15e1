// The tag-button hotkeys, the template consistency check and the ordered label buttons.
#include "TagWindows/ui/TagWindowViewController.h"

#include "Platform/Log.h"
#include "TagWindows/TagWindowConsistency.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagModeView.h"

#include <QPointer>

// Turns the keyboard shortcuts of the selected template's buttons into a lookup from text to
// handler, which is rebuilt on each registration and consulted when a key text arrives. A handler
// checks the current mode again when it runs, so an entry does nothing outside Tag mode. The rest
// asks TagWindowConsistency about a template: its issues go to the log and, when there are many,
// to an alert, and its label buttons come back in order.
void TagWindowViewController::registerTemplateShortcuts() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return;
    }
    m_codingShortcuts.clear();
    QPointer<TagWindowViewController> self(this);
    for (const CustomTagButton& button : selected->tagWindow.allButtons()) {
        if (!button.keyboardShortcut || button.keyboardShortcut->isEmpty()) {
            continue;
        }
        // A later button with the same text wins; each handler presses its button as it is now.
        m_codingShortcuts[*button.keyboardShortcut] = [self, button] {
            if (!self || self->m_windowState->currentMode() != TagWindowMode::tag || !self->m_tagModeView) {
                return false;
            }
            self->m_tagModeView->handleButtonPress(button);
            return true;
        };
    }
}

// True only when a handler exists for exactly this text and it pressed its button; false tells the
// caller that the key was not used.
bool TagWindowViewController::handleCodingShortcut(const QString& text) const {
    const auto it = m_codingShortcuts.find(text);
    return it != m_codingShortcuts.end() && it->second();
}

void TagWindowViewController::validateTemplateConsistency(const TagWindowTemplate& tagTemplate) {
    const QStringList issues = TagWindowConsistency::issues(tagTemplate);
    for (const QString& issue : issues) {
        Platform::Log::warning(QStringLiteral("[Zentu.TagWindows]"),
                               TagWindowConsistency::escapedForLog(issue));
    }
    // Strictly more than the threshold: a count equal to it is logged without an alert.
    if (issues.size() > TagWindowConsistency::kAlertThreshold) {
        showAlert(QStringLiteral("Template Issues"),
                  QStringLiteral("The current template has ") + QString::number(issues.size()) +
                      QStringLiteral(" validation issues. Check the console for details."));
    }
}

std::vector<CustomTagButton> TagWindowViewController::currentLabelButtons() const {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return {};
    }
    return TagWindowConsistency::orderedLabelButtons(selected->tagWindow);
}
