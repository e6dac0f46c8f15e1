/*
 * Builds the tag-window pane's widget tree, wires its callbacks, and keeps its geometry and the
 * mode bar's action group up to date. The constructor makes a container, two bars sharing the top
 * strip, three views sharing one TagWindowState, and the empty state stacked above them. Button
 * taps either act on the views directly or go out through callbacks that the owner may install
 * later, so these are looked up when the tap comes. A resize, or a layout of the mode bar, leads
 * to refreshBuildBarFold(), which decides the fold and passes it on to
 * applyActionGroupVisibility().
 */
#include "TagWindows/ui/TagWindowViewController.h"

#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Analytics/ui/AnalyticsView.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarView.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Platform/UserDefaults.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowEmptyStateView.h"
#include "Tagging/TagManager.h"
#include "Utilities/AppColors.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

// The string is a function-local static, so the returned reference stays valid after the call and
// the key is built once, on first use.
const QString& TagWindowViewController::prepopulateRowsKey() {
    static const QString key = QStringLiteral("zentu.live.prepopulateRows");
    return key;
}

const QString& TagWindowViewController::liveCaptureStateDidChangeNotification() {
    static const QString name = QStringLiteral("ZentuLiveCaptureStateDidChange");
    return name;
}

const QString& TagWindowViewController::playbackStateChangedNotification() {
    static const QString name = QStringLiteral("PlaybackStateChanged");
    return name;
}

// The state is made in the initialiser list because setupContentArea() hands it to all three
// views. A null `dialogs` is replaced by the default set, so m_dialogs does not depend on the
// caller passing one. layoutPane() is called directly because no resize event has reached the pane
// yet.
TagWindowViewController::TagWindowViewController(CustomTagManager* customTagManager, TagManager* tagManager,
                                                 std::weak_ptr<TagWindowPlayer> videoPlayer, QWidget* parent,
                                                 std::shared_ptr<TagWindowDialogs> dialogs)
    : QWidget(parent)
    , m_windowState(std::make_shared<TagWindowState>())
    , m_customTagManager(customTagManager)
    , m_tagManager(tagManager)
    , m_videoPlayer(std::move(videoPlayer))
    , m_dialogs(dialogs ? std::move(dialogs) : TagWindowDialogs::makeDefault()) {
    // The pane is the timer's parent and deletes it. Being single-shot, it writes once per start;
    // starting it again while it runs begins the interval anew, so a burst of edits ends in one
    // autosave.
    m_autosaveDebounceTimer = new QTimer(this);
    m_autosaveDebounceTimer->setSingleShot(true);
    connect(m_autosaveDebounceTimer, &QTimer::timeout, this, [this] { performAutosave(); });

    TagWindowPresets::registerResources();
    applyDesignSystem();
    setupUI();
    layoutPane();
    setupBindings();

    // What follows the building of the views.
    ensureModeToggleBarVisibility();
    loadInitialTemplate();
    updateModeDisplay();
    setupSystemIntegration();
}

TagWindowViewController::~TagWindowViewController() {
    // The observers go before the views they touch.
    m_observers.clear();
    // The child widgets still exist at this point: QWidget's destructor deletes them only after
    // this body has run and the members are gone.
    m_playbackObserver.reset();
}

// Starts from the current palette so that only the Window colour changes. A plain child widget
// does not paint that colour by itself, hence the auto-fill.
void TagWindowViewController::applyDesignSystem() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::elevated());
    setPalette(palette);
    setAutoFillBackground(true);
}

// The container comes first because both bars, the content area and the empty state are created as
// its children.
void TagWindowViewController::setupUI() {
    m_containerView = new QWidget(this);
    setupModeToggleBar();
    setupContentArea();
}

namespace {

EditBarButton* makeBarButton(const char* symbol, const char* tooltip) {
    return new EditBarButton(QString::fromUtf8(symbol), QString::fromUtf8(tooltip));
}

} // namespace

void TagWindowViewController::setupModeToggleBar() {
    m_modeToggleBar = new EditBarView(m_containerView);
    m_modeToggleBar->showsBottomBorder = false;
    m_modeToggleBar->bottomBorder()->hide();

    // The QPointer turns null when the pane is destroyed, so a callback that outlives it does
    // nothing. The lambdas below copy it and test it before each use.
    QPointer<TagWindowViewController> self(this);
    m_buildModeButton =
        makeBarButton("pencil.tip.crop.circle", "Build Mode - Edit layout and configure buttons");
    m_buildModeButton->onTapped = [self] {
        if (self) {
            self->switchToMode(TagWindowMode::build);
        }
    };
    m_tagModeButton = makeBarButton("bolt.circle", "Tag Mode - Live tagging during video playback");
    m_tagModeButton->onTapped = [self] {
        if (self) {
            self->switchToMode(TagWindowMode::tag);
        }
    };
    m_recordButton = makeBarButton("record.circle", "Start Live Capture");
    // The callback is read at the tap, not copied here, so it may be installed or replaced after
    // construction. Until then the tap is ignored; calling an empty std::function would throw.
    m_recordButton->onTapped = [self] {
        if (self && self->onToggleLiveCapture) {
            self->onToggleLiveCapture();
        }
    };
    m_livePauseButton = makeBarButton("pause.circle", "Pause Live Capture");
    m_livePauseButton->onTapped = [self] {
        if (self && self->onPauseLiveCapture) {
            self->onPauseLiveCapture();
        }
    };

    m_addButton = makeBarButton("plus.circle", "Add Button");
    m_addLabelButton = makeBarButton("tag.circle", "Add Label");
    // Both buttons get the same wiring and differ only in the captured kind: a tap on
    // m_addLabelButton adds a `label`, a drag from it starts with `label` too.
    for (const auto& [button, kind] : {std::pair{m_addButton, CustomTagButtonKind::tag},
                                       std::pair{m_addLabelButton, CustomTagButtonKind::label}}) {
        button->onTapped = [self, kind] {
            // The editor is created later, in setupContentArea(), so the pointer is read when the
            // tap happens.
            if (self && self->m_buildModeView) {
                self->m_buildModeView->addNewButton(kind);
            }
        };
        button->onDragStarted = [self, kind](QMouseEvent* event) {
            if (self) {
                self->startButtonDragOperation(event, kind);
            }
        };
    }
    m_gridToggleButton = makeBarButton("grid", "Toggle Grid");
    m_gridToggleButton->onTapped = [self] {
        if (self) {
            self->toggleGrid();
        }
    };
    m_linkToggleButton = makeBarButton("arrow.triangle.branch", "Toggle Link Lines");
    m_linkToggleButton->onTapped = [self] {
        if (self) {
            self->toggleLinkLines();
        }
    };
    m_prepopulateToggleButton = makeBarButton("rectangle.grid.1x2", "Pre-populate Track Rows");
    m_prepopulateToggleButton->onTapped = [self] {
        if (self) {
            self->togglePrepopulate();
        }
    };

    HorizontalStackView* stack = m_modeToggleBar->buttonStack();
    stack->addArrangedSubview(m_buildModeButton);
    stack->addArrangedSubview(m_tagModeButton);
    // Kept apart from m_modeToggleSeparatorGroup, so this separator stays when the action group
    // folds.
    m_recordSeparator = m_modeToggleBar->addSeparator();
    stack->addArrangedSubview(m_recordButton);
    stack->addArrangedSubview(m_livePauseButton);
    m_modeToggleSeparatorGroup = {m_modeToggleBar->addSeparator()};

    // The five action buttons sit in a stack of their own, so hiding that one widget folds them
    // together while the mode and capture buttons remain.
    m_actionButtonStack = new HorizontalStackView;
    m_actionButtonStack->setSpacing(EditBarView::kButtonSpacing);
    for (EditBarButton* button :
         {m_addButton, m_addLabelButton, m_gridToggleButton, m_linkToggleButton, m_prepopulateToggleButton}) {
        m_actionButtonStack->addArrangedSubview(button);
    }
    stack->addArrangedSubview(m_actionButtonStack);

    // The room for the buttons can change with any layout of the bar, so the fold is decided again
    // here as well as in resizeEvent().
    m_modeToggleBar->onLayout = [self] {
        if (self) {
            self->refreshBuildBarFold();
        }
    };
    m_modeToggleBar->setupCloseButton();
    m_modeToggleBar->onClose = [self] {
        if (self) {
            self->closeTemplate();
        }
    };
    setupAnalyticsEditBar();
}

// This bar lies in the same strip as the mode bar and starts hidden. Its actions go to the report
// screen, which does not exist yet when they are wired, so each one looks up m_analyticsView when
// it runs.
void TagWindowViewController::setupAnalyticsEditBar() {
    m_analyticsEditBar = new AnalyticsEditBarView(m_containerView);
    m_analyticsEditBar->showsBottomBorder = false;
    m_analyticsEditBar->bottomBorder()->hide();
    m_analyticsEditBar->hide();

    QPointer<TagWindowViewController> self(this);
    // Each runs `action` on the report screen when it exists.
    auto onReport = [self](std::function<void(AnalyticsView&)> action) {
        // The returned function owns its copy of `action`, which is moved in because onReport()
        // has returned long before a button is pressed.
        return [self, action = std::move(action)] {
            if (self && self->m_analyticsView) {
                action(*self->m_analyticsView);
            }
        };
    };
    AnalyticsEditBarView& bar = *m_analyticsEditBar;
    // Wired by hand because onReport() makes callbacks without arguments, and this one has to pass
    // on the name.
    bar.onSelectReport = [self](const QString& name) {
        if (self && self->m_analyticsView) {
            self->m_analyticsView->selectReport(name);
        }
    };
    bar.onNewReport = onReport([](AnalyticsView& view) { view.startNewReport(); });
    bar.onSaveReport = onReport([](AnalyticsView& view) { view.saveCurrentReport(); });
    bar.onSaveReportAs = onReport([](AnalyticsView& view) { view.saveCurrentReportAs(); });
    bar.onDuplicateReport = onReport([](AnalyticsView& view) { view.duplicateCurrentReport(); });
    bar.onRenameReport = onReport([](AnalyticsView& view) { view.renameCurrentReport(); });
    bar.onDeleteReport = onReport([](AnalyticsView& view) { view.deleteCurrentReport(); });
    bar.onGridModeToggled = [self](bool active) {
        if (self && self->m_analyticsView) {
            self->m_analyticsView->setGridModeActive(active);
        }
    };
    // A table is added with grid mode on, so the mode is switched on first if needed; when it is
    // already active it is not set a second time.
    bar.onAddTable = onReport([](AnalyticsView& view) {
        if (!view.isGridModeActive()) {
            view.setGridModeActive(true);
        }
        view.addTableToReport();
    });
    bar.onExportPDF =
        onReport([](AnalyticsView& view) { view.exportReport(AnalyticsView::ReportExportFormat::pdf); });
    bar.onExportPNG =
        onReport([](AnalyticsView& view) { view.exportReport(AnalyticsView::ReportExportFormat::png); });
    bar.onSearchChanged = [self](const QString& text) {
        if (!self || !self->m_analyticsView) {
            return;
        }
        // The text is compared after trimming and lowercasing, so going from "goal" to " Goal "
        // leaves the filter at "goal" and rebuilds nothing. Clearing the field gives an empty
        // filter, which does rebuild if there was one before.
        const QString filter = text.trimmed().toLower();
        if (filter != self->m_analyticsView->chipFilterText) {
            self->m_analyticsView->chipFilterText = filter;
            self->m_analyticsView->rebuildChipsIfNeeded();
        }
    };
    bar.onClose = [self] {
        if (self) {
            self->closeTemplate();
        }
    };
}

// Runs after the bars are set up: refreshAnalyticsBar() at the end needs m_analyticsEditBar and
// would return without filling it otherwise.
void TagWindowViewController::setupContentArea() {
    m_contentAreaView = new QWidget(m_containerView);
    m_emptyStateView = new TagWindowEmptyStateView(m_containerView);
    QPointer<TagWindowViewController> self(this);
    m_emptyStateView->onIconClicked = [self] {
        if (self) {
            self->showPresetMenu();
        }
    };
    // The three views are siblings in the content area and receive the same TagWindowState, so
    // they work on one selected template and mode. The report screen starts hidden.
    m_buildModeView = new BuildModeView(m_windowState, m_contentAreaView);
    m_tagModeView = new TagModeView(m_windowState, m_tagManager.data(), m_videoPlayer, m_contentAreaView);
    m_analyticsView = new AnalyticsView(m_windowState, m_tagManager.data(), m_contentAreaView);
    m_analyticsView->hide();
    m_analyticsView->onCellClicked = [self](const ReportCell& cell) {
        if (self && self->onReportCellClicked) {
            self->onReportCellClicked(cell);
        }
    };
    m_analyticsView->onSelectionTagsChanged = [self](const std::vector<QUuid>& tagIds) {
        if (self && self->onReportSelectionTagsChanged) {
            self->onReportSelectionTagsChanged(tagIds);
        }
    };
    m_analyticsView->onReportStateChanged = [self] {
        if (self) {
            self->refreshAnalyticsBar();
        }
    };
    m_analyticsView->onActiveReportChanged = [self](const std::optional<QString>& name) {
        if (self && self->onActiveReportChanged) {
            self->onActiveReportChanged(name);
        }
    };
    // The result is nullopt both when the pane is gone and when the owner has installed no
    // provider, so the report screen cannot tell these cases apart.
    m_analyticsView->activeReportNameProvider = [self]() -> std::optional<QString> {
        if (self && self->activeReportNameProvider) {
            return self->activeReportNameProvider();
        }
        return std::nullopt;
    };
    // Gives the bar its first state without waiting for a report change to trigger
    // onReportStateChanged.
    refreshAnalyticsBar();
    // Stacking order matters here: the empty state spans the whole container, and only a place
    // above its siblings lets it cover the bars too.
    m_emptyStateView->raise();
}

// The container fills the pane; both bars lie across its top, the content area below them, and the
// empty state covers the whole container, bars included.
void TagWindowViewController::layoutPane() {
    const QRect all = rect();
    m_containerView->setGeometry(all);
    const int barHeight = EditBarView::kBarHeight;
    m_modeToggleBar->setGeometry(0, 0, all.width(), barHeight);
    m_analyticsEditBar->setGeometry(0, 0, all.width(), barHeight);
    // A pane lower than the bar would give a negative height; the clamp makes the content area 0
    // high instead.
    const QRect content(0, barHeight, all.width(), std::max(0, all.height() - barHeight));
    m_contentAreaView->setGeometry(content);
    for (QWidget* view : {static_cast<QWidget*>(m_buildModeView), static_cast<QWidget*>(m_tagModeView),
                          static_cast<QWidget*>(m_analyticsView)}) {
        // These positions are relative to the content area, which is already below the bar, so the
        // bar height must not be added again.
        view->setGeometry(0, 0, content.width(), content.height());
    }
    m_emptyStateView->setGeometry(0, 0, all.width(), all.height());
}

// The layout goes first because the fold is decided from the mode bar's new width.
void TagWindowViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPane();
    refreshBuildBarFold();
}

void TagWindowViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ensureModeToggleBarVisibility();
}

// Flips the setting in the editor and, with a template selected, copies the editor's whole
// drag-and-drop configuration into it. Without a template only the editor changes.
void TagWindowViewController::toggleGrid() {
    m_buildModeView->dragDropConfig.snapToGrid = !m_buildModeView->dragDropConfig.snapToGrid;
    if (m_windowState->selectedTemplate()) {
        const DragDropConfiguration config = m_buildModeView->dragDropConfig;
        m_windowState->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
            // The optional is dereferenced untested because the selection was checked just above.
            tagTemplate->tagWindow.dragDropConfig = config;
        });
    }
    m_gridToggleButton->setSelected(m_buildModeView->dragDropConfig.snapToGrid);
}

// The button takes its state from the view after the toggle instead of flipping its own, so the
// two cannot drift apart. Nothing is stored in the template here.
void TagWindowViewController::toggleLinkLines() {
    m_buildModeView->toggleLinkVisualization();
    m_linkToggleButton->setSelected(m_buildModeView->showLinkLines);
}

void TagWindowViewController::togglePrepopulate() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    // A setting that was never stored counts as off, so the first toggle switches it on.
    const bool on = !defaults.boolean(prepopulateRowsKey()).value_or(false);
    // Stored before the callbacks run, so a receiver that reads the setting finds the new value.
    defaults.set(prepopulateRowsKey(), on);
    m_prepopulateToggleButton->setSelected(on);
    if (on && onPrepopulateRequested) {
        onPrepopulateRequested();
    } else if (!on && onPrepopulateTurnedOff) {
        onPrepopulateTurnedOff();
    }
}

void TagWindowViewController::refreshAnalyticsBar() {
    if (!m_analyticsEditBar || !m_analyticsView) {
        return;
    }
    m_analyticsEditBar->refresh(m_analyticsView->reportBarState());
}

// The action group folds when the bar, less its close area and edge padding, is narrower than the
// whole button row would be. A bar that is hidden or has no width keeps the last decision.
void TagWindowViewController::refreshBuildBarFold() {
    if (!m_modeToggleBar || !m_actionButtonStack) {
        return;
    }
    if (m_modeToggleBar->boundsCanDecideFold()) {
        const int natural = EditBarView::naturalWidth(m_modeToggleBar->buttonStack());
        const int reserve = m_modeToggleBar->closeAreaReservedWidth();
        // Suppose the reserve is 40, the padding 8 and the row 460 wide: a bar of 507 leaves 459
        // and folds, one of 508 leaves exactly 460 and does not.
        m_actionGroupIsFolded = m_modeToggleBar->width() - reserve - EditBarView::kEdgePadding < natural;
    }
    // Applied even when the width could not decide, since the mode or the selected template may
    // have changed since the last call.
    applyActionGroupVisibility();
}

// The group shows only if three things hold: Build mode, a selected template and no fold. The
// separator before it follows the same result, so no stray line is left at the end of the row.
void TagWindowViewController::applyActionGroupVisibility() {
    if (!m_actionButtonStack) {
        return;
    }
    const bool buildWithTemplate =
        m_windowState->currentMode() == TagWindowMode::build && m_windowState->selectedTemplate().has_value();
    const bool hidden = !buildWithTemplate || m_actionGroupIsFolded;
    // isHidden() reads the widget's own flag, whereas isVisible() would also be false while a
    // parent is hidden. Changing the flag only when it differs matters because this can run from
    // the bar's own layout callback, and a needless change could start another layout.
    if (m_actionButtonStack->isHidden() != hidden) {
        m_actionButtonStack->setHidden(hidden);
    }
    for (QWidget* separator : m_modeToggleSeparatorGroup) {
        if (separator->isHidden() != hidden) {
            separator->setHidden(hidden);
        }
    }
}

// One item with a submenu widens the allowance for the whole menu. A menu without items gives 0 +
// 44 = 44.
int TagWindowViewController::estimatedMenuWidth(const QMenu* menu) {
    const QFontMetricsF metrics(menu->font());
    double widest = 0;
    bool hasSubmenu = false;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        widest = std::max(widest, metrics.horizontalAdvance(action->text()));
        hasSubmenu = hasSubmenu || action->menu() != nullptr;
    }
    // Rounding up keeps a fractional text width from being cut: a widest title of 120.3 gives 121,
    // so 165 without a submenu and 181 with one.
    return int(std::ceil(widest)) + (hasSubmenu ? 60 : 44);
}
