/*
 * Builds the report controls into the edit bar and keeps them in step with a stored ReportState.
 * Clicks and typing leave through the callback members, which are looked up when the event
 * happens, so an owner may assign them after construction. The bar does not change its own state
 * on a click: the owner reacts and hands back a new state through refresh(), which rebuilds the
 * pull-down from it. Separately, layout, show and resize events decide whether the total pill
 * still fits beside the other controls.
 */
#include "Analytics/ui/AnalyticsEditBarView.h"

#include "Analytics/ui/DimensionChipView.h"
#include "Controls/ui/ClosureMenuItem.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"
#include "Controls/ui/HorizontalStackView.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

// Report names come from files: an ampersand is shown, never taken as a mnemonic.
QString menuText(QString text) {
    // Changes the by-value copy, so "Home & Away" becomes "Home && Away", which Qt draws with a
    // single ampersand.
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

AnalyticsEditBarView::AnalyticsEditBarView(QWidget* parent)
    : EditBarView(parent) {
    setupAnalyticsBar();
}

void AnalyticsEditBarView::setupAnalyticsBar() {
    // The handlers below hold this guarded pointer, which turns null with the bar, so one that
    // fires late does nothing.
    QPointer<AnalyticsEditBarView> self(this);
    m_reportMenuButton = new QPushButton(this);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_reportMenuButton->setFont(font);
    m_reportMenuButton->setToolTip(
        QStringLiteral("Active report — click to switch, save, rename, duplicate, or delete"));
    m_reportMenuButton->setFixedHeight(EditBarButton::kButtonSize);
    m_reportMenuButton->setFocusPolicy(Qt::NoFocus);
    m_reportMenu = new QMenu(m_reportMenuButton);
    m_reportMenuButton->setMenu(m_reportMenu);
    buttonStack()->addArrangedSubview(m_reportMenuButton);
    addSeparator();

    m_gridToggleButton = new EditBarButton(QStringLiteral("grid"),
                                           QStringLiteral("Show the builder grid to edit this report"));
    m_gridToggleButton->onTapped = [self] {
        if (self && self->onGridModeToggled) {
            // Asks for the opposite of the stored mode. Without a refresh() after the switch, the
            // next click would ask for the same mode again.
            self->onGridModeToggled(!self->state.isGridMode);
        }
    };
    buttonStack()->addArrangedSubview(m_gridToggleButton);

    m_addTableButton =
        new EditBarButton(QStringLiteral("plus"), QStringLiteral("Add a table to this report"));
    m_addTableButton->onTapped = [self] {
        if (self && self->onAddTable) {
            self->onAddTable();
        }
    };
    buttonStack()->addArrangedSubview(m_addTableButton);

    // The total stands for no tag button, so the pill gets no button colour.
    m_totalPill = new DimensionChipView(ReportDimension::total(), std::nullopt);
    m_totalPill->setToolTip(QStringLiteral("Drag onto a row or column header to total it"));
    // Kept so that the separator can be hidden together with the pill; otherwise a stray line
    // would remain at the end of the bar.
    m_totalPillSeparator = addSeparator();
    buttonStack()->addArrangedSubview(m_totalPill);

    setupCloseButton();

    m_searchField = new EditBarSearchField(this);
    m_searchField->setPlaceholder(QStringLiteral("Search tags"));
    m_searchField->onTextChanged = [self](const QString& text) {
        if (self && self->onSearchChanged) {
            self->onSearchChanged(text);
        }
    };
    setSecondaryTrailingView(m_searchField, EditBarSearchField::kNominalWidth);
    // Fills the menu from the default state, so the button has a title and entries before the
    // owner's first refresh().
    refreshReportMenu();
}

void AnalyticsEditBarView::refresh(const ReportState& newState) {
    // Must come first: the toggle and the menu below are both set from the stored state.
    state = newState;
    m_gridToggleButton->setSelected(state.isGridMode);
    refreshReportMenu();
}

void AnalyticsEditBarView::refreshReportMenu() {
    QPointer<AnalyticsEditBarView> self(this);
    // Turns a pointer to a callback member into a menu handler. The member is read at click time
    // rather than copied now, so a callback assigned after the menu was built still runs, and an
    // empty one is skipped.
    const auto raise = [self](std::function<void()> AnalyticsEditBarView::*callback) {
        return [self, callback] {
            if (self && (*self).*callback) {
                ((*self).*callback)();
            }
        };
    };
    m_reportMenu->clear();
    // The bullet marks unsaved changes: a report "Derby" with edits reads "• Derby".
    m_reportMenuButton->setText(
        menuText((state.hasUnsavedChanges ? QStringLiteral("• ") : QString()) + state.currentName));
    for (const QString& name : state.names) {
        // A report that was never saved can bear the name of a library report, so a matching name
        // alone does not earn the check mark.
        const bool current = state.isSavedReport && name == state.currentName;
        // The shown text is escaped, but the handler captures the plain name, since that is what
        // the owner has to look up.
        m_reportMenu->addAction(new ClosureMenuItem(
            menuText(name), current ? Qt::Checked : Qt::Unchecked,
            [self, name] {
                if (self && self->onSelectReport) {
                    self->onSelectReport(name);
                }
            },
            m_reportMenu));
    }
    if (!state.names.isEmpty()) {
        m_reportMenu->addSeparator();
    }
    // Titles are escaped here because the rename and delete entries contain the report's name.
    const auto add = [this](const QString& title, std::function<void()> handler, bool enabled = true) {
        auto* item = new ClosureMenuItem(menuText(title), Qt::Unchecked, std::move(handler), m_reportMenu);
        item->setEnabled(enabled);
        m_reportMenu->addAction(item);
    };
    add(QStringLiteral("New Report…"), raise(&AnalyticsEditBarView::onNewReport));
    m_reportMenu->addSeparator();
    add(QStringLiteral("Save"), raise(&AnalyticsEditBarView::onSaveReport));
    add(QStringLiteral("Save As…"), raise(&AnalyticsEditBarView::onSaveReportAs));
    // Duplicate, rename and delete act on a library report, so they are disabled while the current
    // one has not been saved.
    add(QStringLiteral("Duplicate"), raise(&AnalyticsEditBarView::onDuplicateReport), state.isSavedReport);
    add(QStringLiteral("Rename ") + state.currentName + QStringLiteral("…"),
        raise(&AnalyticsEditBarView::onRenameReport), state.isSavedReport);
    add(QStringLiteral("Delete ") + state.currentName, raise(&AnalyticsEditBarView::onDeleteReport),
        state.isSavedReport);
    m_reportMenu->addSeparator();
    add(QStringLiteral("Export as PDF…"), raise(&AnalyticsEditBarView::onExportPDF));
    add(QStringLiteral("Export as PNG…"), raise(&AnalyticsEditBarView::onExportPNG));
    // The title's width may have changed, so the button is resized and the stack is asked for a
    // new layout.
    m_reportMenuButton->adjustSize();
    m_reportMenuButton->updateGeometry();
    buttonStack()->updateGeometry();
    update();
}

bool AnalyticsEditBarView::event(QEvent* event) {
    // The base class goes first, so the fold is decided after it has dealt with the layout.
    const bool handled = EditBarView::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        updateTotalPillVisibility();
    }
    return handled;
}

void AnalyticsEditBarView::resizeEvent(QResizeEvent* event) {
    EditBarView::resizeEvent(event);
    updateTotalPillVisibility();
}

void AnalyticsEditBarView::updateTotalPillVisibility() {
    if (!m_totalPill || !m_reportMenuButton || !boundsCanDecideFold()) {
        return;
    }
    // Adds up the parts up to and including the pill: report button, separator, two square buttons
    // with the spacing between them, separator, pill. The sum counts the pill even while it is
    // hidden, so it also tells when there is room to bring it back.
    const int needed = HorizontalStackView::fittingWidth(m_reportMenuButton) + 2 * kSeparatorGap +
                       kSeparatorWidth + 2 * EditBarButton::kButtonSize + buttonStack()->spacing() +
                       kSeparatorWidth + 2 * kSeparatorGap + HorizontalStackView::fittingWidth(m_totalPill);
    // Room kept at the right end for the close button and its separator, or nothing when the bar
    // has no close button.
    const int trailing =
        closeButton() ? EditBarButton::kButtonSize + kSeparatorWidth + 2 * kSeparatorGap + kEdgePadding : 0;
    const int available = width() - trailing - 2 * kEdgePadding;
    const bool hide = available < needed;
    // Compares with the pill's own hidden flag, which holds even while the bar is off screen. Only
    // a change is applied, because hiding or showing a child can ask for another layout, which
    // leads back here through event().
    if (hide != m_totalPill->isHidden()) {
        m_totalPill->setHidden(hide);
        m_totalPillSeparator->setHidden(hide);
    }
}
