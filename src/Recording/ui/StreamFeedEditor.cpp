/*
 * Fills a form from an optional feed, keeps Save in step with the name and address, and writes the
 * result through SavedStreamFeedStore. The constructor sets the fields first, connects the change
 * signals after that and then calls validate() once for the starting state. commit() checks again,
 * saves under the feed's id and reads the stored list back into m_saved. The dialog closes when
 * save() returns true; otherwise it stays open with the stored values in its fields.
 */
#include "Recording/ui/StreamFeedEditor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

StreamFeedEditor::StreamFeedEditor(std::optional<SavedStreamFeed> feed, QWidget* parent)
    : QDialog(parent)
    , m_feed(std::move(feed)) {
    setWindowTitle(m_feed ? QStringLiteral("Edit Feed") : QStringLiteral("Add Feed"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Centre camera"));
    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(QStringLiteral("rtsp://camera.local/live"));
    m_user = new QLineEdit(this);
    m_user->setPlaceholderText(QStringLiteral("optional"));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Address:"), m_address);
    form->addRow(QStringLiteral("User name:"), m_user);
    form->addRow(QStringLiteral("Password:"), m_password);
    m_basicLogin =
        new QCheckBox(QStringLiteral("Send the password even where anyone on the network could read it "
                                     "(a Basic login over rtsp://)"),
                      this);
    m_basicLogin->setObjectName(QStringLiteral("feedBasicLoginBox"));
    form->addRow(QString(), m_basicLogin);
    layout->addLayout(form);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &StreamFeedEditor::commit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (m_feed) {
        m_name->setText(m_feed->name);
        m_address->setText(m_feed->urlString);
        m_user->setText(m_feed->username);
        m_basicLogin->setChecked(m_feed->allowsBasicOverPlainRTSP);
        // The stored password is never shown; the placeholder says one is kept.
        if (SavedStreamFeedStore::password(m_feed->id))
            m_password->setPlaceholderText(QStringLiteral("stored — type to replace"));
    } else {
        m_password->setPlaceholderText(QStringLiteral("optional"));
    }
    // textEdited fires for the user's typing but not for setText(), so the flag stands for a real
    // edit. It stays set when the typed text is erased again; commit() then passes an empty string
    // instead of nullopt.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    connect(m_name, &QLineEdit::textChanged, this, &StreamFeedEditor::validate);
    connect(m_address, &QLineEdit::textChanged, this, &StreamFeedEditor::validate);
    // The fields were filled before the signals were connected, so nothing has set the button yet.
    // A new feed starts with Save disabled because its name is empty.
    validate();
}

void StreamFeedEditor::validate() {
    m_save->setEnabled(!m_name->text().trimmed().isEmpty() &&
                       SavedStreamFeed::isPlayableURL(m_address->text()));
}

void StreamFeedEditor::commit() {
    // A caller can reach commit() without the button, so the check runs again and an incomplete
    // form returns with nothing stored.
    validate();
    if (!m_save->isEnabled())
        return;
    // An edited feed keeps its id and whatever is not overwritten below; a new one gets a fresh
    // UUID.
    SavedStreamFeed feed = m_feed.value_or(SavedStreamFeed{QUuid::createUuid(), {}, {}, {}, std::nullopt});
    feed.name = m_name->text().trimmed();
    feed.urlString = m_address->text().trimmed();
    feed.username = m_user->text().trimmed();
    feed.allowsBasicOverPlainRTSP = m_basicLogin->isChecked();
    const std::optional<QString> password =
        m_passwordEdited ? std::optional<QString>(m_password->text()) : std::nullopt;
    QString error;
    const bool stored = SavedStreamFeedStore::save(feed, password, &error);
    // Show what was kept: the address without a login that was typed into it.
    for (const SavedStreamFeed& saved : SavedStreamFeedStore::all()) {
        if (saved.id == feed.id)
            m_saved = saved;
    }
    // From here the dialog edits the stored feed: after a refused password, a second Save reuses
    // its id instead of adding another entry. m_passwordEdited stays set, so that Save passes the
    // password again.
    m_feed = m_saved;
    if (!stored) {
        m_address->setText(m_saved ? m_saved->urlString : feed.urlString);
        m_user->setText(m_saved ? m_saved->username : feed.username);
        m_message->setText(QStringLiteral("The feed was saved, but its password could not be stored in the "
                                          "keyring (%1). It will be asked for when the feed is used.")
                               .arg(error));
        return;
    }
    accept();
}
