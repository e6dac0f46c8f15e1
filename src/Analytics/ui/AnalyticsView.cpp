/*
 * Shows the current report either as a table view or as a builder grid, with a strip of button
 * pills above the grid. Changes from outside, such as new tag data or another tag window template,
 * go through scheduleRefresh(), which gathers a burst into one refresh; edits, undo steps and mode
 * switches call refreshNow() at once. refreshNow() brings the pills up to date, counts the tags
 * and renders whichever of the two views sits in the scroll area. The report itself lives in
 * m_workspace, whose callbacks are wired in the constructor and lead back to the refresh and to
 * the owner's callbacks.
 */
#include "Analytics/ui/AnalyticsView.h"

#include "Analytics/ReportButtonRenames.h"
#include "Analytics/ReportSlicePasteboard.h"
#include "Analytics/ReportTemplateManager.h"
#include "Analytics/ui/DimensionChipView.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Platform/UserDefaults.h"
#include "Shared/TextEquality.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kRefreshDelayMs = 250;
constexpr int kMargin = 12;
constexpr int kTopGap = 10;
constexpr int kChipScrollHeight = 20;
constexpr int kChipArrowWidth = 20;

// The colour of each button label, the first button of a label winning, by kind. Labels are keyed by
// their canonical form, so a header matches its button as the report's counts do.
struct ButtonColors {
    // Kept apart by kind, so a tag button and a label button with the same text keep their own
    // colours.
    QHash<QString, QColor> tags;
    QHash<QString, QColor> labels;

    explicit ButtonColors(const std::vector<CustomTagButton>& buttons) {
        for (const CustomTagButton& button : buttons) {
            QHash<QString, QColor>& map = button.kind == CustomTagButtonKind::label ? labels : tags;
            const QString key = TextEquality::canonical(button.label);
            if (!map.contains(key)) {
                map.insert(key, button.color.toColor());
            }
        }
    }

    // A colour set on the header itself wins. Custom and total headers have no button to take one
    // from; the others look up their name and then their aliases in order. A header "Shot" with
    // the alias "Attempt" takes the colour of "Attempt" only if no button of its kind is called
    // "Shot".
    std::optional<QColor> of(const ReportDimension& dimension) const {
        if (dimension.color) {
            return dimension.color->toColor();
        }
        if (dimension.kind == ReportDimension::Kind::custom ||
            dimension.kind == ReportDimension::Kind::total) {
            return std::nullopt;
        }
        const QHash<QString, QColor>& map =
            dimension.kind == ReportDimension::Kind::labelButton ? labels : tags;
        if (const auto found = map.constFind(TextEquality::canonical(dimension.name)); found != map.cend()) {
            return found.value();
        }
        for (const QString& alias : dimension.aliases.value_or(std::vector<QString>{})) {
            if (const auto found = map.constFind(TextEquality::canonical(alias)); found != map.cend()) {
                return found.value();
            }
        }
        return std::nullopt;
    }
};

// The user defaults key of the last open report: activeTemplateSet() writes it and
// prepareForActivation() reads it. With another key, names stored earlier would no longer be
// found.
const QString& lastUsedReportKey() {
    static const QString key = QStringLiteral("ZentuLastUsedReportName");
    return key;
}

// The viewport is a widget of its own and fills its own background, so clearing the flag on the
// area alone would not let the surface show through.
void makeTransparent(QScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

} // namespace

AnalyticsView::AnalyticsView(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                             QWidget* parent, std::shared_ptr<ReportDialogs> dialogs)
    : QWidget(parent)
    , m_windowState(std::move(windowState))
    , m_tagManager(tagManager)
    , m_dialogs(dialogs ? std::move(dialogs) : ReportDialogs::makeDefault()) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::surface());
    setPalette(palette);
    setAutoFillBackground(true);
    setupViews();

    // A single-shot timer that scheduleRefresh() restarts, so the refresh comes once changes have
    // paused for the whole delay.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &AnalyticsView::performScheduledRefresh);

    Platform::NotificationCenter& center = Platform::NotificationCenter::defaultCenter();
    // The callbacks below are plain function objects that no QObject connection removes, so they
    // check this pointer before touching the view.
    QPointer<AnalyticsView> self(this);
    m_tagObserver =
        Platform::ObserverToken(center, center.addObserver(TagManager::tagDataDidChangeNotification(),
                                                           tagManager, [self](const Platform::Notification&) {
                                                               if (self) {
                                                                   self->scheduleRefresh();
                                                               }
                                                           }));
    // Delivered after the new template is stored.
    connect(
        m_windowState.get(), &TagWindowState::selectedTemplateWillChange, this, [this] { scheduleRefresh(); },
        Qt::QueuedConnection);

    // Looked up anew at each request, so an undo manager assigned later is picked up. The view
    // holds it weakly and does not keep it alive; once it is gone, edits apply without undo steps.
    m_workspace.undoManagerProvider = [self]() -> std::shared_ptr<Platform::UndoManager> {
        return self ? self->globalUndoManager.lock() : nullptr;
    };
    // Edits and undo steps redraw at once instead of waiting for the timer, so the user sees the
    // result immediately.
    m_workspace.onEdited = [self] {
        if (self) {
            self->refreshNow();
            self->reportStateChanged();
        }
    };
    m_workspace.onActiveTemplateSet = [self](const std::optional<QString>& oldName,
                                             const std::optional<QString>& newName) {
        if (self) {
            self->activeTemplateSet(oldName, newName);
        }
    };
    connectTableCallbacks();
    connectGridCallbacks();
    m_savedTemplates = ReportTemplateManager::loadLibrary();

    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // Caches whether the clipboard holds a report slice, so that later checks need not query
        // the clipboard. It runs once now for contents that were there before this view, then on
        // each change.
        const auto renew = [this, clipboard] {
            const QMimeData* data = clipboard->mimeData();
            m_clipboardHoldsSlice = data && data->hasFormat(ReportSlicePasteboard::type());
        };
        renew();
        connect(clipboard, &QClipboard::dataChanged, this, renew);
    }
}

AnalyticsView::~AnalyticsView() {
    // The colour panel belongs to this screen while it edits one of its headers.
    if (m_colorPicker->isShowing()) {
        NativeColorPicker::sharedColorPanel()->hide();
    }
}

void AnalyticsView::setupViews() {
    m_chipStrip = new HorizontalStackView;
    m_chipStrip->setSpacing(6);
    m_chipStrip->setFixedHeight(DimensionChipView::kHeight);
    m_chipScroll = new QScrollArea(this);
    makeTransparent(m_chipScroll);
    // The bars are never shown, but they still hold the range and position that the arrows and the
    // wheel work with.
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidget(m_chipStrip);
    m_chipScroll->hide();
    // The strip shows no scroller; an ordinary mouse wheel must still reach the pills past its edge,
    // and the arrows at its ends reach them with clicks alone.
    m_chipScroll->viewport()->installEventFilter(this);
    const auto makeArrow = [this](Qt::ArrowType arrow, const QString& tooltip, int direction) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tooltip);
        button->setAutoRepeat(true);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, direction] {
            QScrollBar* bar = m_chipScroll->horizontalScrollBar();
            // A click moves the strip by three quarters of the visible width, so some pills stay
            // in view, and by at least 40 pixels. A viewport of 400 moves by 300; one of 40 would
            // give 30 and moves by 40. The scroll bar clamps the result to its range.
            const int page = std::max(40, m_chipScroll->viewport()->width() * 3 / 4);
            bar->setValue(bar->value() + direction * page);
        });
        return button;
    };
    m_chipScrollBack = makeArrow(Qt::LeftArrow, QStringLiteral("Show earlier buttons"), -1);
    m_chipScrollForward = makeArrow(Qt::RightArrow, QStringLiteral("Show more buttons"), 1);
    connect(m_chipScroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateChipScrollArrows(); });
    // A changed range can mean that the strip has begun or ceased to overflow, so the arrows are
    // placed anew, not just enabled or disabled.
    connect(m_chipScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { layoutChipScroll(); });

    m_scrollView = new QScrollArea(this);
    makeTransparent(m_scrollView);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tableView = new ReportTableView;
    m_gridView = new ReportGridView;
    // The scroll area holds one of the two views at a time and owns it. The other is a hidden
    // child of this view, which keeps it owned until setGridModeActive() swaps them.
    m_scrollView->setWidget(m_tableView);
    m_gridView->setParent(this);
    m_gridView->hide();
    // The viewport can change size without this view doing so, for example when a scroll bar
    // appears, so the grid's slot counts are checked from its own resize events.
    m_scrollView->viewport()->installEventFilter(this);

    m_emptyLabel = new QLabel(QStringLiteral("No tag buttons to report on yet."), this);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    m_emptyLabel->setFont(font);
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    m_emptyLabel->setPalette(palette);
    m_emptyLabel->setAlignment(Qt::AlignCenter);

    m_colorPicker = new NativeColorPicker(this);
    layoutViews();
}

void AnalyticsView::layoutViews() {
    const int inner = std::max(0, width() - 2 * kMargin);
    // The scroll area does not resize its content, so the strip must be given its full width by
    // hand. That width is what layoutChipScroll() compares with the room available.
    m_chipStrip->resize(std::max(m_chipStrip->sizeHint().width(), 0), DimensionChipView::kHeight);
    layoutChipScroll();
    // In grid mode the report starts below the pill strip, at 10 + 20 + 10 = 40 pixels; otherwise
    // the strip is hidden and it starts at 10.
    const int top = m_isGridModeActive ? kTopGap + kChipScrollHeight + kTopGap : kTopGap;
    m_scrollView->setGeometry(kMargin, top, inner, std::max(0, height() - top - kMargin));
    m_emptyLabel->adjustSize();
    m_emptyLabel->move((width() - m_emptyLabel->width()) / 2, (height() - m_emptyLabel->height()) / 2);
}

void AnalyticsView::layoutChipScroll() {
    const int inner = std::max(0, width() - 2 * kMargin);
    // The strip is measured against the full inner width, not the width left between the arrows,
    // so showing the arrows cannot change the answer and start a loop through rangeChanged. In a
    // view 524 wide the inner width is 500: a strip of 480 needs no arrows, while one of 510 gets
    // both and a viewport of 460.
    const bool overflows = !m_chipScroll->isHidden() && m_chipStrip->width() > inner;
    const int arrow = overflows ? kChipArrowWidth : 0;
    m_chipScroll->setGeometry(kMargin + arrow, kTopGap, std::max(0, inner - 2 * arrow), kChipScrollHeight);
    m_chipScrollBack->setGeometry(kMargin, kTopGap, kChipArrowWidth, kChipScrollHeight);
    m_chipScrollForward->setGeometry(kMargin + inner - kChipArrowWidth, kTopGap, kChipArrowWidth,
                                     kChipScrollHeight);
    m_chipScrollBack->setVisible(overflows);
    m_chipScrollForward->setVisible(overflows);
    updateChipScrollArrows();
}

void AnalyticsView::updateChipScrollArrows() {
    const QScrollBar* bar = m_chipScroll->horizontalScrollBar();
    // An arrow is disabled once the strip has reached that end.
    m_chipScrollBack->setEnabled(bar->value() > bar->minimum());
    m_chipScrollForward->setEnabled(bar->value() < bar->maximum());
}

void AnalyticsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

void AnalyticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // checkGridSlotCounts() skips a hidden view, so size changes from that time are caught up with
    // here.
    checkGridSlotCounts();
}

bool AnalyticsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize) {
        checkGridSlotCounts();
    }
    if (watched == m_chipScroll->viewport() && event->type() == QEvent::Wheel) {
        // A true result consumes the wheel event; false leaves it to the viewport's normal
        // handling.
        return scrollChipStrip(*static_cast<QWheelEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool AnalyticsView::scrollChipStrip(const QWheelEvent& event) {
    QScrollBar* bar = m_chipScroll->horizontalScrollBar();
    // The strip fits entirely, so there is nothing to scroll.
    if (bar->maximum() <= 0) {
        return false;
    }
    // Vertical and horizontal turns both move the strip sideways; a trackpad gives exact pixels.
    const QPoint pixels = event.pixelDelta();
    const QPoint angle = event.angleDelta();
    // Picks the axis with the larger movement; on a tie the vertical one counts. A delta of (3,
    // -10) yields -10.
    const auto dominant = [](QPoint delta) {
        return std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    };
    constexpr int kPixelsPerWheelStep = 40;
    // Qt reports 120 units for one notch of an ordinary wheel, so a notch moves 40 pixels.
    // Multiplying before dividing keeps partial notches: 60 units give 60 * 40 / 120 = 20 pixels,
    // where dividing first would give 0.
    const int step = !pixels.isNull() ? dominant(pixels) : dominant(angle) * kPixelsPerWheelStep / 120;
    // Turning the wheel down gives a negative delta, so subtracting it moves towards later pills:
    // a step of -40 raises the position by 40.
    bar->setValue(bar->value() - step);
    return true;
}

// --- Refresh -------------------------------------------------------------------------------------

void AnalyticsView::scheduleRefresh() {
    m_refreshTimer->start(); // restarts a pending one: a burst refreshes once, after the last change
}

bool AnalyticsView::isRefreshScheduled() const {
    return m_refreshTimer->isActive();
}

void AnalyticsView::performScheduledRefresh() {
    // A hidden view drops the refresh instead of counting tags nobody sees. prepareForActivation()
    // refreshes on each of its paths and so makes up for it.
    if (!isHidden()) {
        refreshNow();
    }
}

std::vector<CustomTagButton> AnalyticsView::tagWindowButtons() const {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    return selected ? selected->tagWindow.allButtons() : std::vector<CustomTagButton>{};
}

const std::vector<VideoTag>& AnalyticsView::currentTags() const {
    // Gives the returned reference something lasting to refer to when there is no tag manager.
    static const std::vector<VideoTag> noTags;
    return m_tagManager ? m_tagManager->tags() : noTags;
}

// The template is passed through ReportButtonRenames::counting() together with the tags and
// current buttons, and that result serves the counting alone. refreshNow() renders the template as
// it is stored.
QHash<QUuid, ReportGrid> AnalyticsView::aggregated(const ReportTemplate& reportTemplate) const {
    const std::vector<VideoTag>& tags = currentTags();
    return ReportAggregationEngine::aggregateAll(
        tags, ReportButtonRenames::counting(reportTemplate, tags, tagWindowButtons()));
}

void AnalyticsView::refreshNow() {
    // Comes first, because the strip's new width decides in layoutChipScroll() whether the arrows
    // are needed.
    rebuildChipsIfNeeded();
    const ReportTemplate& reportTemplate = editableTemplate();
    const bool hasButtons = !tagWindowButtons().empty();
    m_emptyLabel->setHidden(hasButtons);
    m_scrollView->setHidden(!hasButtons);
    // Without buttons only the message is shown. Returning here skips the counting and leaves the
    // rendered views as they were until buttons exist again.
    if (!hasButtons) {
        m_chipScroll->hide();
        layoutChipScroll();
        return;
    }
    m_chipScroll->setHidden(!m_isGridModeActive);
    layoutChipScroll();
    const QHash<QUuid, ReportGrid> grids = aggregated(reportTemplate);
    // The buttons as they are now, looked up by name while the grids paint.
    const auto colors = std::make_shared<const ButtonColors>(tagWindowButtons());
    const auto headerColor = [colors](const ReportDimension& dimension) { return colors->of(dimension); };
    // The view outside the scroll area is not rendered and may be out of date, which is why
    // setGridModeActive() refreshes after swapping.
    if (m_isGridModeActive) {
        m_gridView->render(reportTemplate, grids, m_scrollView->viewport()->size(), headerColor);
    } else {
        m_tableView->render(reportTemplate, grids, headerColor);
    }
}

void AnalyticsView::checkGridSlotCounts() {
    // Rendering in the middle of a drag could replace the headers being dragged or dropped on, so
    // it is left alone. A queued refresh covers further size changes until it runs.
    if (!m_isGridModeActive || isHidden() || m_gridView->isDraggingHeader() ||
        m_gridView->isDropTargetActive() || m_gridRefreshQueued) {
        return;
    }
    const std::optional<ReportTemplate>& rendered = m_gridView->renderedTemplate();
    const ReportSlotCounts counts =
        ReportGridView::slotCounts(m_scrollView->viewport()->size(), rendered ? &*rendered : nullptr);
    // Most resizes by a few pixels end here. The check also stops the cycle in which a render
    // resizes the viewport and so leads back to this method.
    if (counts == m_gridView->renderedSlotCounts()) {
        return;
    }
    m_gridRefreshQueued = true;
    QPointer<AnalyticsView> self(this);
    // Put off to the next turn of the event loop, because this can run inside the viewport's
    // resize event, where rendering would change the widgets being laid out.
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            return;
        }
        // Cleared before the checks below, so that later resizes can queue a refresh even if this
        // one is skipped.
        self->m_gridRefreshQueued = false;
        // Checked again, since the mode may have changed or a drag may have begun after the
        // refresh was queued.
        if (self->m_isGridModeActive && !self->isHidden() && !self->m_gridView->isDraggingHeader() &&
            !self->m_gridView->isDropTargetActive()) {
            self->refreshNow();
        }
    });
}

void AnalyticsView::setGridModeActive(bool active) {
    if (active == m_isGridModeActive) {
        return;
    }
    // Set before the swap, as layoutViews() and refreshNow() both read it to place and render the
    // right view.
    m_isGridModeActive = active;
    // QScrollArea::setWidget() deletes the widget it replaces, so the old view is taken out first
    // and given back to this view as a hidden child. Without this step the next switch would use a
    // deleted view.
    QWidget* shown = m_scrollView->takeWidget();
    shown->hide();
    shown->setParent(this);
    m_scrollView->setWidget(active ? static_cast<QWidget*>(m_gridView) : static_cast<QWidget*>(m_tableView));
    // The incoming view was hidden explicitly and would stay so inside the scroll area without
    // this call.
    m_scrollView->widget()->show();
    layoutViews();
    refreshNow();
    reportStateChanged();
}

void AnalyticsView::prepareForActivation() {
    if (!activeTemplate() && !workingTemplate() && !m_hasAttemptedReportRestore) {
        // Set before trying, so the restore happens at most once, even if it finds nothing. Later
        // activations then leave an empty screen as it is.
        m_hasAttemptedReportRestore = true;
        // The owner's name for this window comes first; if that is missing or empty, the last
        // report used anywhere is taken from the user defaults.
        std::optional<QString> name = activeReportNameProvider ? activeReportNameProvider() : std::nullopt;
        if (!name || name->isEmpty()) {
            name = Platform::UserDefaults::standard().string(lastUsedReportKey());
        }
        restoreReport(name);
    }
    // With no report after the restore, the blank one is opened in the grid, where it can be
    // built. setGridModeActive() returns early if the mode is already on, so that case needs its
    // own refresh.
    if (!activeTemplate() && !workingTemplate()) {
        if (!m_isGridModeActive) {
            setGridModeActive(true);
        } else {
            refreshNow();
        }
        return;
    }
    refreshNow();
}

AnalyticsEditBarView::ReportState AnalyticsView::reportBarState() const {
    AnalyticsEditBarView::ReportState state;
    for (const ReportTemplate& saved : m_savedTemplates) {
        state.names << saved.name;
    }
    // The saved name wins over that of the working copy, so the bar names the library report that
    // save, rename and delete refer to. A new report that was never saved shows its working copy's
    // name.
    state.currentName = activeTemplate()    ? activeTemplate()->name
                        : workingTemplate() ? workingTemplate()->name
                                            : QStringLiteral("New Report");
    state.isSavedReport = activeTemplate().has_value();
    // A working copy exists exactly while there are edits not yet saved. With an active report
    // both flags are set; a new report with edits sets just this one.
    state.hasUnsavedChanges = workingTemplate().has_value();
    state.isGridMode = m_isGridModeActive;
    return state;
}

void AnalyticsView::activeTemplateSet(const std::optional<QString>& oldName,
                                      const std::optional<QString>& newName) {
    // Comes before the name check, because a report with the same name can have different
    // contents.
    scheduleRefresh();
    if (oldName == newName) {
        return;
    }
    // Closing a report leaves the stored name alone, so the last one used can still be restored.
    // The owner's callback below does hear of it, with an absent name.
    if (newName) {
        Platform::UserDefaults::standard().set(lastUsedReportKey(), *newName);
    }
    if (onActiveReportChanged) {
        onActiveReportChanged(newName);
    }
}

void AnalyticsView::reportStateChanged() {
    if (onReportStateChanged) {
        onReportStateChanged();
    }
}

// --- Pills ---------------------------------------------------------------------------------------

std::vector<CustomTagButton> AnalyticsView::orderSorted(const std::vector<CustomTagButton>& buttons) {
    std::vector<CustomTagButton> sorted = buttons;
    // The stable sort keeps buttons of equal order as they were: A, B, C with orders 2, 1, 1
    // become B, C, A.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CustomTagButton& a, const CustomTagButton& b) { return a.order < b.order; });
    return sorted;
}

void AnalyticsView::rebuildChipsIfNeeded() {
    const std::vector<CustomTagButton> buttons = tagWindowButtons();
    std::vector<CustomTagButton> tagButtons;
    std::vector<CustomTagButton> labelButtons;
    for (const CustomTagButton& button : buttons) {
        (button.kind == CustomTagButtonKind::label ? labelButtons : tagButtons).push_back(button);
    }
    tagButtons = orderSorted(tagButtons);
    labelButtons = orderSorted(labelButtons);
    QStringList parts;
    for (const CustomTagButton& button : tagButtons) {
        parts << QStringLiteral("T:") + button.label;
    }
    for (const CustomTagButton& button : labelButtons) {
        parts << QStringLiteral("L:") + button.label;
    }
    // Sums up what the strip shows: the tags Goal and Shot, the label Left and the filter "go"
    // give "T:Goal|T:Shot|L:Left|filter:go". If it is unchanged, the pills stay, so a refresh
    // caused by new tags does not rebuild them.
    const QString signature = parts.join(u'|') + QStringLiteral("|filter:") + chipFilterText;
    if (signature == m_chipSignature) {
        return;
    }
    m_chipSignature = signature;
    for (QWidget* chip : m_chipStrip->arrangedSubviews()) {
        m_chipStrip->removeArrangedSubview(chip);
        // Deletion waits for the event loop, so a pill that is still handling an event can finish.
        chip->deleteLater();
    }
    QSet<QString> seen;
    const auto addChips = [&](const std::vector<CustomTagButton>& list, bool label) {
        for (const CustomTagButton& button : list) {
            // The kind is part of the key: a tag and a label with the same text both get a pill,
            // while a second button of the same kind and text is skipped. After sorting, the one
            // with the lowest order is kept.
            const QString key = (label ? QStringLiteral("true:") : QStringLiteral("false:")) + button.label;
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            // Only the label is lowercased here, so chipFilterText has to be in lower case
            // already: "go" finds "Goal", while "Go" finds nothing.
            if (!chipFilterText.isEmpty() && !button.label.toLower().contains(chipFilterText)) {
                continue;
            }
            ReportDimension dimension;
            dimension.kind = label ? ReportDimension::Kind::labelButton : ReportDimension::Kind::tagButton;
            dimension.name = button.label;
            m_chipStrip->addArrangedSubview(new DimensionChipView(dimension, button.color.toColor()));
        }
    };
    addChips(tagButtons, false);
    addChips(labelButtons, true);
    // The strip does not grow by itself inside the scroll area, so it takes its new width here
    // before the arrows are worked out.
    m_chipStrip->resize(m_chipStrip->sizeHint().width(), DimensionChipView::kHeight);
    layoutChipScroll();
}

std::optional<QColor> AnalyticsView::buttonColor(const ReportDimension& dimension) const {
    // Builds the whole lookup for a single answer, which suits an occasional question; painting
    // uses the shared one made in refreshNow().
    return ButtonColors(tagWindowButtons()).of(dimension);
}
