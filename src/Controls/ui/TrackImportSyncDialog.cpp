/*
 * Asks where imported tags should land and hands the caller one answer, or nothing on cancel.
 * Requests go through a registry keyed by top-level window: a window shows one sheet at a time and
 * queues the rest, and each answer schedules the next. Within a sheet, two cards choose the mode
 * and a searchable list picks the moment to line up. Searches run on a worker queue and are
 * numbered by a shared counter, so a result counts only while its number is the latest. Buttons,
 * Escape and a double click all end in finish, while the destructor answers for a sheet that goes
 * away unanswered.
 */
#include "Controls/ui/TrackImportSyncDialog.h"

#include "Controls/ui/ImportAnchorListModel.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Platform/SerialQueue.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include <deque>

namespace {

constexpr int kRowPad = 7;
constexpr double kInactivePickerOpacity = 0.45;

QColor whiteLevel(double white, double alpha = 1.0) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QFont dialogFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont rowTitleFont() {
    return dialogFont(12, QFont::Medium);
}

// The one source of row height, used by the delegate's size hint. With a font 15 px high it gives
// 2 × 7 + 15 = 29, and paint takes the same padding off again.
int rowHeight() {
    return 2 * kRowPad + QFontMetrics(rowTitleFont()).height();
}

// Rows: the title in white 0.93; the selected row a rounded accent shape.
class AnchorRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole row itself and never calls the base class, so hover and focus get no look of
    // their own here. The save and restore keep the pen, font and render hint from leaking into
    // the next row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_Selected) {
            const QRectF shape = QRectF(option.rect).adjusted(4, 1, -4, -1);
            QPainterPath path;
            path.addRoundedRect(shape, 6, 6);
            painter->fillPath(path, SystemColors::withAlpha(SystemColors::accent(), 0.3));
            painter->setPen(QPen(SystemColors::withAlpha(SystemColors::accent(), 0.85), 1));
            painter->drawPath(path);
        }
        painter->setFont(rowTitleFont());
        painter->setPen(whiteLevel(0.93));
        const QRect text = option.rect.adjusted(10, kRowPad, -10, -kRowPad);
        // Shortened to the text width first, so a long title ends in an ellipsis instead of being
        // cut at the row's edge.
        const QString title =
            QFontMetrics(rowTitleFont())
                .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), rowHeight()};
    }
};

// All that is needed to build a sheet later, kept by value while the request waits behind another
// one.
struct AnchorRequest {
    SharedImportAnchorCandidates candidates;
    std::function<void(std::optional<ImportAnchor>)> completion;
    QString howRead;
};

// The state of one window: the sheet on screen and the requests behind it, oldest first. The
// QPointer does not own the sheet and turns null by itself if the sheet is deleted.
struct WindowDialogs {
    QPointer<TrackImportSyncPanel> live;
    std::deque<AnchorRequest> waiting;
    // Tells this window's entry from a later one at the same address, once this window is gone.
    quint64 serial = 0;
};

// Keyed by the parent window; touched only on the main thread.
QHash<QWidget*, WindowDialogs>& registry() {
    static QHash<QWidget*, WindowDialogs> dialogs;
    return dialogs;
}

// The entry of `window`, made when missing; it goes when the window does.
WindowDialogs& entryFor(QWidget* window) {
    // Serials start at 1 and are never reused, so the 0 of a fresh entry matches no handler.
    static quint64 nextSerial = 0;
    // The reference returned points into the hash, so it is good only until the registry is next
    // changed; code that runs later looks the entry up again.
    auto found = registry().find(window);
    if (found != registry().end()) {
        return *found;
    }
    WindowDialogs& entry = registry()[window];
    entry.serial = ++nextSerial;
    if (window) {
        const quint64 serial = entry.serial;
        // Entries can be erased and remade while the window lives, and each making adds a handler.
        // With entries 1 and 2 made for one window, its destruction runs both: the first finds
        // serial 2 and leaves it, the second erases it. The null key has no window to watch, so
        // only showNext removes its entry.
        QObject::connect(window, &QObject::destroyed, [window, serial] {
            const auto gone = registry().find(window);
            if (gone != registry().end() && gone->serial == serial) {
                registry().erase(gone);
            }
        });
    }
    return entry;
}

// Declared ahead because the two functions call each other: the answer handler in present leads to
// showNext, which presents the next request.
void showNext(QWidget* parentWindow);

// Builds the sheet, records it as the window's live one and installs the handler that passes the
// answer on. The caller must have checked that no other sheet is live, as the pointer is simply
// overwritten.
void present(QWidget* parentWindow, AnchorRequest request) {
    auto* panel = new TrackImportSyncPanel(std::move(request.candidates), parentWindow, request.howRead);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    WindowDialogs& entry = entryFor(parentWindow);
    entry.live = panel;
    // Copied out because the handler may run after the entry has gone; address and serial together
    // then tell whether it is still the same one.
    const quint64 serial = entry.serial;
    panel->onAnswer = [parentWindow, serial,
                       completion = std::move(request.completion)](std::optional<ImportAnchor> answer) {
        // While the completion runs this dialog is still the live one: a request it makes waits.
        if (completion) {
            completion(answer);
        }
        // Looks the entry up afresh on each call: the completion may have shown other dialogs or
        // destroyed the window, so no pointer from before it can be kept. It captures by value,
        // which lets the timer below hold its own copy.
        const auto mine = [parentWindow, serial] {
            const auto found = registry().find(parentWindow);
            return found != registry().end() && found->serial == serial ? &*found : nullptr;
        };
        // Cleared before the sheet has actually closed. From here a new request with nothing
        // waiting ahead of it is presented at once, and the timer then finds a live sheet and does
        // nothing.
        if (WindowDialogs* entry = mine()) {
            entry->live.clear();
        }
        // The next request is shown once this sheet has gone; a window that has gone meanwhile took
        // its entry with it.
        QTimer::singleShot(0, [parentWindow, mine] {
            if (mine()) {
                showNext(parentWindow);
            }
        });
    };
    // With a window only that window is blocked; without one there is nothing to attach to, so the
    // whole application is.
    if (parentWindow) {
        panel->setWindowModality(Qt::WindowModal);
        panel->open();
    } else {
        panel->setWindowModality(Qt::ApplicationModal);
        panel->show();
    }
}

// Moves a window's queue on by one. A missing entry means the window has gone, and a live sheet
// means another request got in first; that sheet's own answer will call this again.
void showNext(QWidget* parentWindow) {
    const auto found = registry().find(parentWindow);
    if (found == registry().end() || found->live) {
        return;
    }
    // Nothing shown and nothing waiting: the entry is dropped, and a later request makes a new one
    // with a new serial.
    if (found->waiting.empty()) {
        registry().erase(found);
        return;
    }
    // Taken out of the queue before it is presented, so the request is not counted as waiting
    // while its sheet is up.
    AnchorRequest next = std::move(found->waiting.front());
    found->waiting.pop_front();
    present(parentWindow, std::move(next));
}

} // namespace

// --- ChoiceCardButton ---------------------------------------------------------------------------------

ChoiceCardButton::ChoiceCardButton(const QString& heading, const QString& detail, QWidget* parent)
    : QAbstractButton(parent)
    , m_heading(heading)
    , m_detail(detail) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(TrackImportSyncPanel::kContentWidth, TrackImportSyncPanel::kCardHeight);
    setAccessibleName(heading);
}

QSize ChoiceCardButton::sizeHint() const {
    return {TrackImportSyncPanel::kContentWidth, TrackImportSyncPanel::kCardHeight};
}

// Paints the card in layers: fill and outline, the radio ring with its dot, the two lines of text,
// then the focus outline. The checked state alone decides the colours, so the click handler only
// has to set it.
void ChoiceCardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QColor accent = SystemColors::accent();
    QPainterPath card;
    // Inset by half a pixel so that a 1 px outline, centred on the path, covers whole pixels at
    // the edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(card, on ? SystemColors::withAlpha(accent, 0.16) : AppColors::surface());
    painter.setPen(on ? QPen(SystemColors::withAlpha(accent, 0.9), 1.5) : QPen(SystemColors::white(0.1), 1));
    painter.drawPath(card);

    // The ring spans x = 16 to 30 and is centred vertically; the dot, inset by 4 on each side, is
    // 14 - 8 = 6 across.
    const QRectF ring(16, height() / 2.0 - 7, 14, 14);
    painter.setPen(QPen(on ? accent : SystemColors::white(0.28), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(ring.adjusted(4, 4, -4, -4));
    }

    const QFont headingFont = dialogFont(13, QFont::Medium);
    const QFont detailFont = dialogFont(11, QFont::Normal);
    const int headingHeight = QFontMetrics(headingFont).height();
    const int detailHeight = QFontMetrics(detailFont).height();
    // Centres both lines as one block with 2 px between them: heights of 16 and 14 make 32, which
    // in a card 52 high starts at 10. The text begins at 42, clear of the ring, and leaves 12 on
    // the right.
    const double top = (height() - (headingHeight + 2 + detailHeight)) / 2.0;
    const int textWidth = width() - 42 - 12;
    painter.setFont(headingFont);
    painter.setPen(whiteLevel(on ? 0.97 : 0.88));
    painter.drawText(QRectF(42, top, textWidth, headingHeight), Qt::AlignLeft | Qt::AlignVCenter, m_heading);
    painter.setFont(detailFont);
    painter.setPen(whiteLevel(on ? 0.72 : 0.55));
    painter.drawText(QRectF(42, top + headingHeight + 2, textWidth, detailHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, m_detail);
    if (hasFocus()) {
        painter.setPen(QPen(SystemColors::withAlpha(accent, 0.5), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 7, 7);
    }
}

// --- TrackImportSyncPanel -----------------------------------------------------------------------------

TrackImportSyncPanel::TrackImportSyncPanel(SharedImportAnchorCandidates candidates, QWidget* parent,
                                           const QString& howRead)
    : QDialog(parent)
    , m_model(new ImportAnchorListModel(std::move(candidates), this))
    , m_hasCandidates(!m_model->candidates().empty())
    , m_howRead(howRead) {
    setWindowTitle(QStringLiteral("Import Track"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::chrome());
    palette.setColor(QPalette::WindowText, whiteLevel(0.94));
    palette.setColor(QPalette::Base, AppColors::surface());
    palette.setColor(QPalette::Text, whiteLevel(0.93));
    palette.setColor(QPalette::PlaceholderText, whiteLevel(0.5));
    palette.setColor(QPalette::Button, AppColors::elevated());
    palette.setColor(QPalette::ButtonText, whiteLevel(0.94));
    // Set before the layout is built, so the child widgets made there inherit these colours.
    setPalette(palette);
    buildLayout();
    // The line on how the file was read adds its own height; the rest keeps its measures.
    const int howReadHeight =
        m_howReadLabel ? m_howReadLabel->heightForWidth(kContentWidth) + kHowReadGap : 0;
    setFixedSize(kPanelWidth, panelHeight(m_hasCandidates) + howReadHeight);
    // Needs the cards and the picker from buildLayout. The first card starts checked, so the
    // picker opens dimmed and disabled.
    applyPickerRule();
    m_keepOriginal->setFocus();
}

TrackImportSyncPanel::~TrackImportSyncPanel() {
    ++*m_latestSearch; // a search under way stops; the queue goes with its last task
    // A sheet destroyed without an answer, for instance along with its parent window, counts as
    // cancelled, so the completion still runs. After finish the flag is set and nothing is sent
    // twice.
    if (!m_finished && onAnswer) {
        m_finished = true;
        const std::function<void(std::optional<ImportAnchor>)> answer = std::move(onAnswer);
        answer(std::nullopt);
    }
}

// The height without the extra line on how the file was read, which the constructor adds. With
// candidates the fixed parts come to 274 + 34 = 308 on top of the list.
int TrackImportSyncPanel::panelHeight(bool hasCandidates) {
    return hasCandidates ? kListHeight + 274 + 34 : 250;
}

void TrackImportSyncPanel::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, 26, kInset, 20);
    layout->setSpacing(0);
    layout->addWidget(
        makePlainTextLabel(QStringLiteral("IMPORT TRACK"), 10, QFont::DemiBold, whiteLevel(0.62)));
    layout->addSpacing(6);
    layout->addWidget(makePlainTextLabel(QStringLiteral("Where should these tags land?"), 17, QFont::DemiBold,
                                         whiteLevel(0.94)));
    // The label exists only when there is text, and the constructor tests the pointer for that.
    // Its width is fixed first because the height of wrapped text depends on it.
    if (!m_howRead.isEmpty()) {
        layout->addSpacing(kHowReadGap);
        m_howReadLabel = makePlainTextLabel(m_howRead, 11, QFont::Normal, whiteLevel(0.7), this);
        m_howReadLabel->setWordWrap(true);
        m_howReadLabel->setFixedWidth(kContentWidth);
        m_howReadLabel->setFixedHeight(m_howReadLabel->heightForWidth(kContentWidth));
        layout->addWidget(m_howReadLabel);
    }
    layout->addSpacing(18);

    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    m_keepOriginal = new ChoiceCardButton(QStringLiteral("Keep their times"),
                                          QStringLiteral("Tags land exactly where the file puts them"), this);
    m_anchor = new ChoiceCardButton(
        QStringLiteral("Line it up with the playhead"),
        !m_hasCandidates ? QStringLiteral("Everything shifts so their first tag starts here")
                         : QStringLiteral("Everything shifts so the moment you pick below starts here"),
        this);
    m_keepOriginal->setChecked(true);
    for (ChoiceCardButton* card : {m_keepOriginal, m_anchor}) {
        options->addWidget(card);
        // Listens to clicked, not toggled: optionChanged sets both cards by code, which emits
        // toggled but not clicked, so the handler cannot set itself off again.
        connect(card, &QAbstractButton::clicked, this, [this, card] { optionChanged(card); });
    }
    // Without candidates no picker is made, and the code that touches the search field or the list
    // must cope with their absence.
    if (m_hasCandidates) {
        options->addWidget(buildPicker());
    }
    layout->addLayout(options);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(makePlainTextLabel(QStringLiteral("Return imports · Esc cancels"), 10, QFont::Normal,
                                         whiteLevel(0.45)));
    bottom->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_importButton = new QPushButton(QStringLiteral("Import"), this);
    // An auto-default button becomes the default while it has focus. Turning that off keeps Return
    // on Import even when Cancel is focused.
    m_cancelButton->setAutoDefault(false);
    m_importButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &TrackImportSyncPanel::cancelTapped);
    connect(m_importButton, &QPushButton::clicked, this, &TrackImportSyncPanel::importTapped);
    bottom->addWidget(m_cancelButton);
    bottom->addWidget(m_importButton);
    layout->addLayout(bottom);
}

// Builds the search field above the list and selects the first row to offer. Runs only when there
// are candidates.
QWidget* TrackImportSyncPanel::buildPicker() {
    m_pickerBox = new QWidget(this);
    auto* picker = new QVBoxLayout(m_pickerBox);
    picker->setContentsMargins(0, 2, 0, 0);
    picker->setSpacing(6);

    auto* searchBox = new QWidget(m_pickerBox);
    searchBox->setFixedSize(kContentWidth, 32);
    // The style sheet selects by this name, so the rounded fill applies to the box alone and not
    // to the field inside it.
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setAttribute(Qt::WA_StyledBackground);
    searchBox->setStyleSheet(QStringLiteral("#searchBox { background: %1; border-radius: 8px; }")
                                 .arg(AppColors::surface().name()));
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(8, 0, 8, 0);
    m_search = new QLineEdit(searchBox);
    m_search->setPlaceholderText(QStringLiteral("Search their tags"));
    m_search->setFont(dialogFont(12, QFont::Normal));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("background: transparent;"));
    searchLayout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &TrackImportSyncPanel::searchChanged);

    m_list = new QListView(m_pickerBox);
    // The model comes before any selection, as setting it gives the view a new selection model.
    m_list->setModel(m_model);
    // Rows of one height: the view lays out a million of them without asking each for its size.
    m_list->setUniformItemSizes(true);
    m_list->setFixedSize(kContentWidth, kListHeight);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(1);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setItemDelegate(new AnchorRowDelegate(m_list));
    m_list->setStyleSheet(QStringLiteral("QListView { background: %1; border-radius: 8px; padding: 6px 0; }")
                              .arg(AppColors::surface().name()));
    // A double click selects the row and then imports, by the same path as the button, so it too
    // waits for a running search.
    connect(m_list, &QListView::doubleClicked, this, [this] { importTapped(); });

    picker->addWidget(searchBox);
    picker->addWidget(m_list);
    selectRow(m_model->firstMomentRow());
    return m_pickerBox;
}

// Lets the picker be used only while the playhead card is checked. The selection is left alone
// when it is dimmed, so switching cards back and forth keeps the row picked.
void TrackImportSyncPanel::applyPickerRule() {
    if (!m_pickerBox) {
        return;
    }
    const bool active = m_anchor->isChecked();
    // The box owns the effect; it is made on the first call and reused later.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_pickerBox->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_pickerBox);
        m_pickerBox->setGraphicsEffect(effect);
    }
    effect->setOpacity(active ? 1.0 : kInactivePickerOpacity);
    m_search->setEnabled(active);
    m_list->setEnabled(active);
}

// A click on a checkable button flips it, so clicking the checked card would leave neither on.
// Deriving both states from the sender undoes that.
void TrackImportSyncPanel::optionChanged(ChoiceCardButton* sender) {
    // The two cards are one radio group: the card clicked is on, even when it was on already.
    m_keepOriginal->setChecked(sender == m_keepOriginal);
    m_anchor->setChecked(sender == m_anchor);
    applyPickerRule();
}

void TrackImportSyncPanel::searchChanged(const QString& text) {
    const QString key = ImportAnchorListModel::searchKey(text);
    // Raised before the test for an empty key, so clearing the field also calls off a search under
    // way. Typing "ab" starts searches 1 and 2; once the counter is 2, the check given to search 1
    // turns false.
    const quint64 search = ++*m_latestSearch;
    if (key.isEmpty()) {
        showRows(nullptr); // every row, at once
        return;
    }
    // Made at the first real search, so a sheet that is never searched has no queue.
    if (!m_searchQueue) {
        m_searchQueue = std::make_shared<Platform::SerialQueue>(QStringLiteral("com.zentu.import.search"));
    }
    // Stays on until showRows runs. A search overtaken by a newer one never clears it; the newest
    // one does.
    m_searching = true;
    QPointer<TrackImportSyncPanel> self(this);
    // Worker queue: only the shared candidates and the search's number are touched there. The task
    // holds the queue: once the sheet has gone, the last task lets the queue's thread end.
    m_searchQueue->async([queue = m_searchQueue, candidates = m_model->sharedCandidates(), key, search,
                          latest = m_latestSearch, self] {
        std::optional<ImportAnchorListModel::Rows> rows = ImportAnchorListModel::matching(
            *candidates, key, [&latest, search] { return latest->load() == search; });
        // No value comes from a search that gave up. Nothing is posted then, since whatever raised
        // the number has taken over.
        if (rows) {
            Platform::runOnMain(
                [self, search, latest,
                 shown = std::make_shared<const ImportAnchorListModel::Rows>(std::move(*rows))] {
                    // Checked again because typing or closing may have raised the number while the
                    // result was on its way. The pointer to the sheet is looked at only here, on
                    // the main thread, where the sheet lives and dies.
                    if (self && latest->load() == search) {
                        self->showRows(shown);
                    }
                });
        }
    });
}

// Puts a new set of rows in the list, null meaning all of them, and keeps the same candidate
// selected if it is still there. Otherwise the model's first moment row is selected.
void TrackImportSyncPanel::showRows(std::shared_ptr<const std::vector<qint32>> rows) {
    // Cleared first: the importTapped call at the end would otherwise put the import off once
    // more.
    m_searching = false;
    std::optional<QUuid> keepId;
    // Read before the model changes, because the selection is held by row and row numbers mean
    // something else afterwards. The id finds the candidate again at its new row.
    if (const std::optional<ImportAnchorCandidate> selected = selectedCandidate()) {
        keepId = selected->id;
    }
    m_model->showRows(std::move(rows));
    const int kept = keepId ? m_model->rowOf(*keepId) : -1;
    selectRow(kept >= 0 ? kept : m_model->firstMomentRow());
    // An import asked for during the search goes ahead now, with the selection just made. The
    // request outlives further typing, so it is the latest search that triggers it.
    if (m_importWhenSearched) {
        m_importWhenSearched = false;
        importTapped();
    }
}

// A negative row means there is nothing to select, as when a search finds nothing; the selection
// is then cleared and answer falls back to the earliest tag.
void TrackImportSyncPanel::selectRow(int row) {
    if (row < 0) {
        m_list->selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_model->index(row);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

// Returns a copy, which stays valid when the rows are replaced. Gives nothing when there is no
// list, no selection or no candidate at that row.
std::optional<ImportAnchorCandidate> TrackImportSyncPanel::selectedCandidate() const {
    if (!m_list) {
        return std::nullopt;
    }
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    const ImportAnchorCandidate* candidate =
        selected.isEmpty() ? nullptr : m_model->candidateAt(selected.front().row());
    if (!candidate) {
        return std::nullopt;
    }
    return *candidate;
}

// Turns the checked card and the selection into the result. With the first card checked the picked
// row is ignored; with the second and no pick, the earliest tag is lined up with the playhead.
ImportAnchor TrackImportSyncPanel::answer() const {
    if (!m_anchor->isChecked()) {
        return ImportAnchor::keepOriginal();
    }
    const std::optional<ImportAnchorCandidate> selected = selectedCandidate();
    return ImportAnchor::playhead(selected ? selected->anchor : ImportAnchor::Anchor::earliestTag());
}

void TrackImportSyncPanel::importTapped() {
    // The selection is about to change with the rows, so the import is only noted and showRows
    // carries it out. This holds for either card.
    if (m_searching) {
        m_importWhenSearched = true;
        return;
    }
    finish(answer());
}

void TrackImportSyncPanel::cancelTapped() {
    finish(std::nullopt);
}

// QDialog also comes here when the window is closed by its frame, so that too counts as a cancel
// and still delivers an answer.
void TrackImportSyncPanel::reject() {
    cancelTapped(); // Escape
}

void TrackImportSyncPanel::finish(std::optional<ImportAnchor> result) {
    if (m_finished) {
        return;
    }
    // Set before the answer goes out: if the completion leads back here or destroys the sheet, no
    // second answer is sent.
    m_finished = true;
    ++*m_latestSearch; // nothing a search finds now is shown
    // The answer is delivered while the sheet is still up; it closes (and deletes itself) after.
    if (onAnswer) {
        onAnswer(result);
    }
    QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
}

// --- TrackImportSyncDialog ----------------------------------------------------------------------------

namespace TrackImportSyncDialog {

void show(QWidget* parentWindow, SharedImportAnchorCandidates candidates,
          std::function<void(std::optional<ImportAnchor> answer)> completion, const QString& howRead) {
    // Requests from any widget of a window share that window's entry; those without a parent share
    // the entry under the null key.
    QWidget* window = parentWindow ? parentWindow->window() : nullptr;
    WindowDialogs& dialogs = entryFor(window);
    AnchorRequest request{std::move(candidates), std::move(completion), howRead};
    // The queue is tested as well as the live sheet: between an answer and the timer no sheet is
    // live, and a new request must not overtake those already waiting.
    if (dialogs.live || !dialogs.waiting.empty()) {
        dialogs.waiting.push_back(std::move(request));
        return;
    }
    present(window, std::move(request));
}

// Looks only, without making an entry. Null also between one sheet's answer and the showing of the
// next.
TrackImportSyncPanel* liveDialog(QWidget* parentWindow) {
    QWidget* window = parentWindow ? parentWindow->window() : nullptr;
    const auto found = registry().constFind(window);
    return found == registry().constEnd() ? nullptr : found->live.data();
}

// Counts the queued requests only; the sheet on screen is not among them.
int waitingCount(QWidget* parentWindow) {
    QWidget* window = parentWindow ? parentWindow->window() : nullptr;
    const auto found = registry().constFind(window);
    return found == registry().constEnd() ? 0 : int(found->waiting.size());
}

} // namespace TrackImportSyncDialog
