/*
 * Each factory starts from a quiet status and sets the kind with its one payload; the other
 * payload stays empty, which comparison of all fields relies on.
 */
#include "Shared/LinkStatus.h"

#include <utility>

LinkStatus LinkStatus::warning(LinkNote note) {
    LinkStatus status;
    status.m_kind = Kind::Warning;
    status.m_note = std::move(note);
    return status;
}

LinkStatus LinkStatus::note(QString text) {
    LinkStatus status;
    status.m_kind = Kind::Note;
    status.m_text = std::move(text);
    return status;
}

LinkStatus LinkStatus::restored(QString text) {
    LinkStatus status;
    status.m_kind = Kind::Restored;
    status.m_text = std::move(text);
    return status;
}
