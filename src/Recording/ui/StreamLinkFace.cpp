/*
 * Lays out the address, login and save-for-later fields and turns what is typed into a URL and
 * credentials through StreamAddress::parse. Edits to the address or login pass through one
 * handler, which marks a bad address and then calls onAddressChanged. separateLogin() rewrites
 * those same fields from the parsed result and holds m_quiet meanwhile, so the owner is not told
 * of a change. The save box and the name field report through callbacks of their own, which
 * m_quiet does not hold back.
 */
#include "Recording/ui/StreamLinkFace.h"

#include "Controls/ui/FieldShellView.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Recording/SavedStreamFeed.h"
#include "Recording/ui/PanelFieldShell.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Utilities/SystemColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {
constexpr int kAddressHeight = 38;
constexpr int kLoginHeight = 34;
constexpr int kSaveNameHeight = 34;
// The status line's mark column; the save box sits in it, the texts start after it.
constexpr int kSaveBoxColumn = 18;
} // namespace

StreamLinkFace::StreamLinkFace(int width, int textInset, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("linkFace"));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("liveStreamAddress"));
    m_addressShell = PanelFieldShell::wrap(m_address, QStringLiteral("rtsp://192.168.1.10:554/stream"), width,
                                           kAddressHeight);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("liveStreamUser"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("liveStreamPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // The title column and its gap come off the full width, leaving the shell the rest of its
    // labelled row.
    const int loginWidth = width - PanelFieldShell::kTitleWidth - PanelFieldShell::kRowSpacing;
    FieldShellView* userShell =
        PanelFieldShell::wrap(m_user, QStringLiteral("Optional"), loginWidth, kLoginHeight);
    FieldShellView* passwordShell =
        PanelFieldShell::wrap(m_password, QStringLiteral("Optional"), loginWidth, kLoginHeight);

    // The inset returns as the left margin of the inner layout below, so inset and inner width
    // together make up the full width.
    const int innerWidth = width - textInset;
    m_status = new ProbeStatusView(this);
    m_status->setFixedWidth(innerWidth);

    // "Save this feed for next time": the box has no text of its own; a click on its label flips it.
    auto* saveRow = new QWidget(this);
    auto* saveRowLayout = new QHBoxLayout(saveRow);
    saveRowLayout->setContentsMargins(0, 0, 0, 0);
    saveRowLayout->setSpacing(8);
    m_saveCheckbox = new QCheckBox(saveRow);
    m_saveCheckbox->setObjectName(QStringLiteral("saveFeedCheckbox"));
    m_saveCheckbox->setFixedWidth(kSaveBoxColumn);
    m_saveLabel = makePlainTextLabel(QStringLiteral("Save this feed for next time"), 12, QFont::Normal,
                                     SystemColors::secondaryLabel(), saveRow);
    m_saveLabel->setObjectName(QStringLiteral("saveFeedLabel"));
    // The label has no click signal of its own, so eventFilter() watches its mouse events.
    m_saveLabel->installEventFilter(this);
    saveRowLayout->addWidget(m_saveCheckbox, 0, Qt::AlignVCenter);
    saveRowLayout->addWidget(m_saveLabel, 1, Qt::AlignVCenter);
    saveRow->setFixedWidth(innerWidth);

    m_saveNameRow = new QWidget(this);
    m_saveNameRow->setObjectName(QStringLiteral("saveNameRow"));
    m_saveName = new QLineEdit(m_saveNameRow);
    m_saveName->setObjectName(QStringLiteral("saveNameField"));
    // The name field lines up with the label's text, not with the box: 18 for the box column plus
    // 8 for the row's spacing gives 26, taken off the width here and added as the left margin
    // below. The 8 must match the spacing of saveRowLayout.
    FieldShellView* saveNameShell = PanelFieldShell::wrap(m_saveName, QStringLiteral("Name this feed"),
                                                          innerWidth - kSaveBoxColumn - 8, kSaveNameHeight);
    auto* saveNameLayout = new QHBoxLayout(m_saveNameRow);
    saveNameLayout->setContentsMargins(kSaveBoxColumn + 8, 0, 0, 0);
    saveNameLayout->addWidget(saveNameShell);
    m_saveNameRow->setFixedWidth(innerWidth);
    // Starts hidden, and toggling the box does not show it here; the owner reaches the row through
    // saveNameRow().
    m_saveNameRow->hide();

    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(textInset, 0, 0, 0);
    inner->setSpacing(10);
    inner->addWidget(m_status);
    inner->addWidget(saveRow);
    inner->addWidget(m_saveNameRow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_addressShell);
    layout->addWidget(PanelFieldShell::labelledRow(QStringLiteral("Username"), userShell, width, this));
    layout->addWidget(PanelFieldShell::labelledRow(QStringLiteral("Password"), passwordShell, width, this));
    layout->addLayout(inner);
    setFixedWidth(width);

    // The login fields share the address's handler because a new login also makes an earlier check
    // worthless. An empty address is not marked as an error, so a fresh form shows none.
    for (QLineEdit* field : {m_address, m_user, m_password}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            // The mark is refreshed even while m_quiet is set; the flag holds back just the
            // callback.
            m_addressShell->setError(!m_address->text().trimmed().isEmpty() &&
                                     !SavedStreamFeed::isPlayableURL(m_address->text()));
            if (!m_quiet && onAddressChanged)
                onAddressChanged();
        });
    }
    connect(m_saveName, &QLineEdit::textChanged, this, [this] {
        if (onSaveNameChanged)
            onSaveNameChanged();
    });
    connect(m_saveCheckbox, &QCheckBox::toggled, this, [this] {
        if (onSaveToggled)
            onSaveToggled();
    });
}

std::optional<QUrl> StreamLinkFace::currentURL() const {
    if (!SavedStreamFeed::isPlayableURL(m_address->text()))
        return std::nullopt;
    // The login is left out because just the URL part of the result is used; login() parses again
    // with the fields.
    const StreamAddress address = StreamAddress::parse(m_address->text(), QString(), QString());
    if (!address.url.isValid())
        return std::nullopt;
    return address.url;
}

std::optional<RTSPCredentials> StreamLinkFace::login() const {
    // Does not ask whether the address is playable, so a login can be returned while currentURL()
    // gives none.
    return StreamAddress::parse(m_address->text(), m_user->text(), m_password->text()).credentials;
}

void StreamLinkFace::separateLogin() {
    // All three fields are read before the first setText(), so the values written below come from
    // one consistent state.
    const StreamAddress address = StreamAddress::parse(m_address->text(), m_user->text(), m_password->text());
    if (!address.url.isValid())
        return;
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    if (address.credentials) {
        m_user->setText(address.credentials->username);
        m_password->setText(address.credentials->password);
    }
    m_address->setText(address.url.toString());
}

bool StreamLinkFace::eventFilter(QObject* watched, QEvent* event) {
    // A left-button release on the label counts as the click and is consumed here; other events go
    // on to the base class.
    if (watched == m_saveLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_saveCheckbox->toggle(); // toggled() tells the panel
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
