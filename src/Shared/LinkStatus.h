#pragma once

#include <QString>

// What a capture source says about its link: a headline and, after a separator, a detail (empty for
// none). Equal when both texts are.
struct LinkNote {
    QString subject;
    QString detail;

    bool operator==(const LinkNote&) const = default;
};

// The state of a capture link as the link badge shows it: a warning about a slow or failing link, a
// neutral note, a short confirmation that the link is back, or nothing (quiet). Equal when the kind
// and its payload are; a status carries only its own kind's payload.
class LinkStatus {
public:
    enum class Kind { Warning, Note, Restored, Quiet };

    LinkStatus() = default; // quiet

    static LinkStatus warning(LinkNote note);
    static LinkStatus note(QString text);
    static LinkStatus restored(QString text);
    static LinkStatus quiet() { return {}; }

    Kind kind() const { return m_kind; }
    bool isQuiet() const { return m_kind == Kind::Quiet; }
    // The warning's note; empty for any other kind.
    const LinkNote& warningNote() const { return m_note; }
    // The text of a note or a restored status; empty for any other kind.
    const QString& text() const { return m_text; }

    bool operator==(const LinkStatus&) const = default;

private:
    Kind m_kind = Kind::Quiet;
    LinkNote m_note;
    QString m_text;
};
