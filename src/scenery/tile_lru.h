#pragma once
// A small in-memory cache of immutable per-tile products, shared by reference count. Not
// synchronised: its owner wraps it in a lock held for one lookup or one insertion.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "scenery/tile_id.h"

namespace vz::sources {

template <class V>
struct TileLru {
    struct Entry {
        std::shared_ptr<const V> value;
        std::uint64_t last_use = 0;
    };
    std::unordered_map<TileId, Entry> entries;
    std::uint64_t tick = 0;
    std::size_t capacity = 0;

    explicit TileLru(std::size_t cap = 0) : capacity(cap) {}
};

template <class V>
std::optional<std::shared_ptr<const V>> lru_get(TileLru<V>& c, TileId key) {
    ++c.tick;  // also on a miss, so later insertions order after this lookup
    if (c.entries.empty()) return std::nullopt;
    auto it = c.entries.find(key);
    if (it == c.entries.end()) return std::nullopt;
    it->second.last_use = c.tick;
    return it->second.value;
}

template <class V>
void lru_insert(TileLru<V>& c, TileId key, std::shared_ptr<const V> value) {
    // Eviction comes before the key is looked at, even when it is already present.
    if (c.entries.size() >= c.capacity && !c.entries.empty()) {
        auto oldest = c.entries.begin();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        c.entries.erase(oldest);
    }
    ++c.tick;
    auto& e = c.entries[key];
    e.value = std::move(value);
    e.last_use = c.tick;
}

template <class V>
void lru_erase(TileLru<V>& c, TileId key) {
    c.entries.erase(key);
}

// A cache with the lock its owner holds around each single operation.
template <class V>
struct LockedLru {
    mutable std::mutex mutex;
    TileLru<V> lru;
    explicit LockedLru(std::size_t cap) : lru(cap) {}
    std::optional<std::shared_ptr<const V>> get(TileId key) {
        std::lock_guard l(mutex);
        return lru_get(lru, key);
    }
    void insert(TileId key, std::shared_ptr<const V> value) {
        std::lock_guard l(mutex);
        lru_insert(lru, key, std::move(value));
    }
    void erase(TileId key) {
        std::lock_guard l(mutex);
        lru_erase(lru, key);
    }
};

}  // namespace vz::sources
