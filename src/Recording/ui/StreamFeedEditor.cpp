#include "Recording/ui/StreamFeedEditor.h"

#include "Controls/ui/FieldShellView.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Recording/ui/PanelFieldShell.h"
#include "Utilities/SystemColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {
constexpr int kFieldHeight = 38;

// Spaces and tabs off both ends; line breaks stay.
QString trimmedOfSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
} // namespace

StreamFeedEditor::StreamFeedEditor(int width, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("feedEditorFace"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("feedNameField"));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("feedAddressField"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("feedUserField"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("feedPasswordField"));
    m_password->setEchoMode(QLineEdit::Password);
    const int fieldWidth = width - PanelFieldShell::kTitleWidth - PanelFieldShell::kRowSpacing;
    FieldShellView* nameShell =
        PanelFieldShell::wrap(m_name, QStringLiteral("Centre camera"), fieldWidth, kFieldHeight);
    m_addressShell = PanelFieldShell::wrap(
        m_address, QStringLiteral("rtsp://192.168.1.10:554/axis-media/media.amp"), fieldWidth, kFieldHeight);
    FieldShellView* userShell =
        PanelFieldShell::wrap(m_user, QStringLiteral("Optional"), fieldWidth, kFieldHeight);
    FieldShellView* passwordShell =
        PanelFieldShell::wrap(m_password, QStringLiteral("Optional"), fieldWidth, kFieldHeight);
    // The allowance sits under the fields, its text (which a click flips too) wrapped beside the box.
    auto* basicRow = new QWidget(this);
    auto* basicLayout = new QHBoxLayout(basicRow);
    basicLayout->setContentsMargins(PanelFieldShell::kTitleWidth + PanelFieldShell::kRowSpacing, 0, 0, 0);
    basicLayout->setSpacing(8);
    m_basicLogin = new QCheckBox(basicRow);
    m_basicLogin->setObjectName(QStringLiteral("feedBasicLoginBox"));
    m_basicLoginLabel = makePlainTextLabel(
        QStringLiteral("Send the password even where anyone on the network could read it (a Basic login over "
                       "rtsp://)"),
        12, QFont::Normal, SystemColors::secondaryLabel(), basicRow);
    m_basicLoginLabel->setWordWrap(true);
    m_basicLoginLabel->installEventFilter(this);
    basicLayout->addWidget(m_basicLogin, 0, Qt::AlignTop);
    basicLayout->addWidget(m_basicLoginLabel, 1);
    basicRow->setFixedWidth(width);
    m_message = makePlainTextLabel(QString(), 12, QFont::Normal, SystemColors::red(), this);
    m_message->setWordWrap(true);
    m_message->setFixedWidth(width);
    m_message->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(PanelFieldShell::labelledRow(QStringLiteral("Name"), nameShell, width, this));
    layout->addWidget(PanelFieldShell::labelledRow(QStringLiteral("Address"), m_addressShell, width, this));
    layout->addWidget(PanelFieldShell::labelledRow(QStringLiteral("Username"), userShell, width, this));
    layout->addWidget(PanelFieldShell::labelledRow(QStringLiteral("Password"), passwordShell, width, this));
    layout->addWidget(basicRow);
    layout->addWidget(m_message);
    setFixedWidth(width);

    for (QLineEdit* field : {m_name, m_address, m_user})
        connect(field, &QLineEdit::textChanged, this, &StreamFeedEditor::changed);
    connect(m_password, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            m_passwordTouched = true;
        changed();
    });
}

void StreamFeedEditor::open(const std::optional<SavedStreamFeed>& feed) {
    {
        const QScopedValueRollback<bool> filling(m_filling, true);
        m_editingFeedID = feed ? std::optional<QUuid>(feed->id) : std::nullopt;
        m_name->setText(feed ? feed->name : QString());
        m_address->setText(feed ? feed->urlString : QString());
        m_user->setText(feed ? feed->username : QString());
        m_password->clear();
        m_basicLogin->setChecked(feed && feed->allowsBasicOverPlainRTSP);
        m_password->setPlaceholderText(feed && SavedStreamFeedStore::password(feed->id)
                                           ? QStringLiteral("Unchanged")
                                           : QStringLiteral("Optional"));
        m_passwordTouched = false;
        m_message->clear();
        m_message->hide();
    }
    changed();
}

bool StreamFeedEditor::isValid() const {
    return !m_name->text().trimmed().isEmpty() && SavedStreamFeed::isPlayableURL(m_address->text());
}

bool StreamFeedEditor::isAddressInError() const {
    const QString address = m_address->text().trimmed();
    return !address.isEmpty() && !SavedStreamFeed::isPlayableURL(address);
}

void StreamFeedEditor::changed() {
    m_addressShell->setError(isAddressInError());
    if (!m_filling && onChanged)
        onChanged();
}

std::optional<QUuid> StreamFeedEditor::commit() {
    if (!isValid())
        return std::nullopt;
    SavedStreamFeed feed{m_editingFeedID.value_or(QUuid::createUuid()), m_name->text().trimmed(),
                         m_address->text().trimmed(), trimmedOfSpaces(m_user->text()), std::nullopt};
    feed.allowsBasicOverPlainRTSP = m_basicLogin->isChecked();
    // An edit keeps the feed's last use.
    for (const SavedStreamFeed& stored : SavedStreamFeedStore::all()) {
        if (m_editingFeedID && stored.id == *m_editingFeedID) {
            feed.lastUsedAt = stored.lastUsedAt;
            break;
        }
    }
    const std::optional<QString> password =
        m_passwordTouched ? std::optional<QString>(m_password->text()) : std::nullopt;
    QString error;
    const bool stored = SavedStreamFeedStore::save(feed, password, &error);
    if (stored)
        return feed.id;
    // The feed is kept: a second Save replaces it. What was stored shows (a login typed into the
    // address has moved out of it).
    m_editingFeedID = feed.id;
    for (const SavedStreamFeed& saved : SavedStreamFeedStore::all()) {
        if (saved.id == feed.id) {
            const QScopedValueRollback<bool> filling(m_filling, true);
            m_address->setText(saved.urlString);
            m_user->setText(saved.username);
        }
    }
    m_message->setText(QStringLiteral("The feed was saved, but its password could not be stored in the "
                                      "keyring (%1). Type it again to retry.")
                           .arg(error));
    m_message->show();
    changed();
    return std::nullopt;
}

bool StreamFeedEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_basicLoginLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_basicLogin->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
