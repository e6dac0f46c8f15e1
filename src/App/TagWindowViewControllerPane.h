#pragma once

#include "App/MainWindowPanes.h"

#include <QPointer>

#include <memory>

class MainWindowContext;
class MainWindowController;
struct ReportCell;
class TagWindowViewController;

// The project window's tag-window pane: a TagWindowViewController made for one window and
// connected to its player, its undo manager, its tag store and its project document. The window's
// layout takes the controller's widget; until then this pane deletes it. Main thread only; every
// callback into the window holds it weakly.
class TagWindowViewControllerPane : public TagWindowPane {
public:
    explicit TagWindowViewControllerPane(TagWindowViewController* controller);
    ~TagWindowViewControllerPane() override;

    // The window's default tag-window maker: builds the controller over the window's tag-window
    // library, tag store and player and connects it.
    static std::unique_ptr<TagWindowPane> make(MainWindowController& window);

    TagWindowViewController* controller() const;
    // The tag window of the window behind `context`, when its pane is this kind.
    static TagWindowViewController* controllerOf(MainWindowContext& context);

    QWidget* view() const override;
    TagWindowState& windowState() override;
    void clearBuildModeSelection() override;
    void closeTemplate() override;
    void restoreTemplate(const TagWindowTemplate& tagWindowTemplate,
                         std::optional<TagWindowMode> mode) override;
    bool handleCodingShortcut(const QString& text) override;
    bool hasBuildModeSelection() const override;
    bool handleBuildModeDeleteKey() override;
    void switchToMode(TagWindowMode mode) override;
    bool canShowReportScreen() const override { return m_controller != nullptr; }
    bool isReportScreenShown() const override;
    void setReportScreenShown(bool shown) override;
    void videoDidLoad(const QUrl& url) override;

private:
    void connectSelectionCallbacks();
    // A clicked report cell: its tags become the timeline's selection and the player moves to its
    // first tag.
    static void selectReportCell(MainWindowController& window, const ReportCell& cell);
    // The held-button previews, row pre-population and the analytics switch, between the tag window
    // and the window's timeline.
    static void connectToTimeline(MainWindowController& window, TagWindowViewController& controller);

    QPointer<TagWindowViewController> m_controller;
};
