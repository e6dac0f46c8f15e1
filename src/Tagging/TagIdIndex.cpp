#include "Tagging/TagIdIndex.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

constexpr size_t kSmallestTable = 16;

std::uint64_t mixed(std::uint64_t x) {
    // The finalizer of MurmurHash3: every bit of the input moves every bit of the output.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

size_t tableSizeFor(size_t count) {
    size_t size = kSmallestTable;
    while (size < count * 2) {
        size *= 2;
    }
    return size;
}

} // namespace

TagIdIndex::TagIdIndex()
    : m_seed(QRandomGenerator::global()->generate64()) {}

void TagIdIndex::clear() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_size = 0;
}

size_t TagIdIndex::home(const QUuid& id) const {
    static_assert(sizeof(QUuid) == 16);
    std::uint64_t halves[2];
    std::memcpy(halves, &id, sizeof halves);
    return size_t(mixed(halves[0] ^ mixed(halves[1] ^ m_seed)));
}

size_t TagIdIndex::find(const QUuid& id) const {
    const size_t mask = m_entries.size() - 1;
    size_t place = home(id) & mask;
    while (m_entries[place].number >= 0 && m_entries[place].id != id) {
        place = (place + 1) & mask;
    }
    return place;
}

qsizetype TagIdIndex::value(const QUuid& id) const {
    if (m_entries.empty()) {
        return -1;
    }
    return m_entries[find(id)].number;
}

void TagIdIndex::reserve(size_t count) {
    const size_t size = tableSizeFor(count);
    if (size <= m_entries.size()) {
        return;
    }
    std::vector<Entry> old(size);
    old.swap(m_entries);
    for (const Entry& entry : old) {
        if (entry.number >= 0) {
            m_entries[find(entry.id)] = entry;
        }
    }
}

void TagIdIndex::grow() {
    reserve(m_entries.empty() ? kSmallestTable / 2 : m_entries.size());
}

bool TagIdIndex::insertNew(const QUuid& id, qsizetype number) {
    if ((m_size + 1) * 2 > m_entries.size()) {
        grow();
    }
    Entry& entry = m_entries[find(id)];
    if (entry.number >= 0) {
        return false;
    }
    entry = {id, number};
    ++m_size;
    return true;
}

void TagIdIndex::assign(const QUuid& id, qsizetype number) {
    if (!insertNew(id, number)) {
        m_entries[find(id)].number = number;
    }
}

qsizetype TagIdIndex::take(const QUuid& id) {
    if (m_entries.empty()) {
        return -1;
    }
    const size_t place = find(id);
    const qsizetype number = m_entries[place].number;
    if (number >= 0) {
        eraseAt(place);
        --m_size;
    }
    return number;
}

// Backward shift: the entries after the hole that would no longer be found move into it, so a probe
// still ends at the first empty place and no place is ever marked as deleted.
void TagIdIndex::eraseAt(size_t place) {
    const size_t mask = m_entries.size() - 1;
    size_t hole = place;
    size_t next = place;
    while (true) {
        next = (next + 1) & mask;
        if (m_entries[next].number < 0) {
            break;
        }
        const size_t wanted = home(m_entries[next].id) & mask;
        // The entry stays when its home lies cyclically after the hole and up to its own place.
        const bool stays =
            hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (!stays) {
            m_entries[hole] = m_entries[next];
            hole = next;
        }
    }
    m_entries[hole] = Entry{};
}

void TagIdIndex::prefetch(const QUuid& id) const {
    if (!m_entries.empty()) {
        __builtin_prefetch(&m_entries[home(id) & (m_entries.size() - 1)]);
    }
}
