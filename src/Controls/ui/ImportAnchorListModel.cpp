#include "Controls/ui/ImportAnchorListModel.h"

#include "Shared/TextTrimming.h"

#include <QHash>

namespace {

// How many candidates a search goes through between two looks at whether it is still wanted.
constexpr size_t kSearchStep = 4096;
// How many titles a search remembers whether it found; a list of as many different titles as tags
// is matched title by title without filling the memory.
constexpr qsizetype kRememberedTitles = 4096;

// Clock texts hold only these characters: a key with any other cannot be in one.
bool couldBeInAClockText(const QString& key) {
    for (const QChar c : key) {
        if (!c.isDigit() && c != u':' && c != u'.' && c != u'-') {
            return false;
        }
    }
    return true;
}

} // namespace

ImportAnchorListModel::ImportAnchorListModel(SharedImportAnchorCandidates candidates, QObject* parent)
    : QAbstractListModel(parent)
    , m_candidates(candidates ? std::move(candidates)
                              : std::make_shared<const std::vector<ImportAnchorCandidate>>()) {}

int ImportAnchorListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return int(m_rows ? m_rows->size() : m_candidates->size());
}

QVariant ImportAnchorListModel::data(const QModelIndex& index, int role) const {
    const ImportAnchorCandidate* candidate = candidateAt(index.row());
    if (!candidate || !index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return candidate->displayTitle();
}

const ImportAnchorCandidate* ImportAnchorListModel::candidateAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    return &(*m_candidates)[m_rows ? size_t((*m_rows)[size_t(row)]) : size_t(row)];
}

void ImportAnchorListModel::showRows(std::shared_ptr<const Rows> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ImportAnchorListModel::rowOf(const QUuid& id) const {
    const int count = rowCount();
    for (int row = 0; row < count; ++row) {
        if (candidateAt(row)->id == id) {
            return row;
        }
    }
    return -1;
}

int ImportAnchorListModel::firstMomentRow() const {
    const int count = rowCount();
    for (int row = 0; row < count; ++row) {
        if (candidateAt(row)->anchor.kind() != ImportAnchor::Anchor::Kind::trackStart) {
            return row;
        }
    }
    return count > 0 ? 0 : -1;
}

QString ImportAnchorListModel::searchKey(const QString& text) {
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    return TextTrimming::trimmedWhere(text, isBlank).toLower();
}

std::optional<ImportAnchorListModel::Rows>
ImportAnchorListModel::matching(const std::vector<ImportAnchorCandidate>& candidates, const QString& key,
                                const std::function<bool()>& stillWanted) {
    Rows rows;
    // An import names its tags with a few titles many times over: each title is matched once.
    QHash<QString, bool> labelMatches;
    const bool clockTexts = couldBeInAClockText(key);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i % kSearchStep == 0 && stillWanted && !stillWanted()) {
            return std::nullopt;
        }
        const ImportAnchorCandidate& candidate = candidates[i];
        bool found = key.isEmpty();
        if (!found) {
            const auto known = labelMatches.constFind(candidate.label);
            if (known != labelMatches.constEnd()) {
                found = *known;
            } else {
                found = candidate.label.toLower().contains(key);
                if (labelMatches.size() < kRememberedTitles) {
                    labelMatches.insert(candidate.label, found);
                }
            }
            found = found || (clockTexts && ImportAnchorCandidate::timecode(candidate.start).contains(key));
        }
        if (found) {
            rows.push_back(qint32(i));
        }
    }
    return rows;
}
