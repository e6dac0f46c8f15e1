#pragma once

#include <QUuid>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// The tag store's index from a tag id to a number (its slot): a flat hash table with linear
// probing, so that a look-up mostly reads one cache line, and a look-up can be prefetched a few
// tags ahead. An edit of a tenth of a large store makes thousands of look-ups at places spread over
// megabytes; fetched one after the other, each would wait for memory, and the edit would grow with
// the store rather than with the edit. The hash is seeded once per process, so ids chosen to collide
// cannot make the probing long. Main thread (as the store).
class TagIdIndex {
public:
    TagIdIndex();

    void clear();
    // Room for `count` ids without growing.
    void reserve(size_t count);
    size_t size() const { return m_size; }

    // The number of `id`, or -1.
    qsizetype value(const QUuid& id) const;
    bool contains(const QUuid& id) const { return value(id) >= 0; }
    // Adds `id` with `number` (>= 0) unless it is there; true when added.
    bool insertNew(const QUuid& id, qsizetype number);
    // Adds `id`, or gives it `number` when it is there.
    void assign(const QUuid& id, qsizetype number);
    // Removes `id` and answers its number, or -1 when it was not there.
    qsizetype take(const QUuid& id);
    // Asks the processor to fetch where `id` would be found; changes nothing.
    void prefetch(const QUuid& id) const;

private:
    struct Entry {
        QUuid id;
        qsizetype number = -1; // -1: an empty place
    };

    size_t home(const QUuid& id) const;
    // The place of `id`, or of the empty place where the probe for it ends.
    size_t find(const QUuid& id) const;
    void grow();
    void eraseAt(size_t place);

    std::vector<Entry> m_entries; // a power of two in size, never more than half full
    size_t m_size = 0;
    std::uint64_t m_seed = 0;
};
