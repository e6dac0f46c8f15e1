#pragma once

#include "Tagging/ImportAnchor.h"

#include <QAbstractListModel>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The alignment sheet's list of moments: every candidate of an import, or those a search kept. The
// candidates are shared with the worker that listed them, never copied, and a row's text is made
// only when the view asks for it, so showing a million of them costs what showing ten does.
// Main thread; matching() is the worker's part of a search.
class ImportAnchorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Indices into the candidates, in their order.
    using Rows = std::vector<qint32>;

    explicit ImportAnchorListModel(SharedImportAnchorCandidates candidates, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<ImportAnchorCandidate>& candidates() const { return *m_candidates; }
    const SharedImportAnchorCandidates& sharedCandidates() const { return m_candidates; }
    // The candidate on `row`; null outside the rows.
    const ImportAnchorCandidate* candidateAt(int row) const;
    // Shows the candidates at `rows`; every candidate with none.
    void showRows(std::shared_ptr<const Rows> rows);
    // The row of the candidate with `id`; -1 when it is not shown.
    int rowOf(const QUuid& id) const;
    // The first row that is not the track start, else row 0; -1 without rows.
    int firstMomentRow() const;

    // The search text as it is matched: space separators and tabs taken off both ends (line breaks
    // stay), lower-cased.
    static QString searchKey(const QString& text);
    // Any thread. The candidates whose lower-cased label or clock text contains `key` (a
    // searchKey()), every one for an empty key. `stillWanted` is asked every few thousand
    // candidates; once it answers false the search stops and gives none.
    static std::optional<Rows> matching(const std::vector<ImportAnchorCandidate>& candidates,
                                        const QString& key, const std::function<bool()>& stillWanted = {});

private:
    SharedImportAnchorCandidates m_candidates;
    // None: every candidate is shown.
    std::shared_ptr<const Rows> m_rows;
};
