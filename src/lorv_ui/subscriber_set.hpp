#pragma once
// Callbacks registered under a key, each ended by dropping the
// `Subscription` that `insert` returns. Callers take a snapshot before
// calling, so a callback may subscribe or unsubscribe while it runs; a
// callback removed during the run is not called afterwards.

#include "lorv_ui/entity.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lorv::ui {

template <class Key, class Fn>
class SubscriberSet {
public:
    struct Slot {
        Fn fn;
        bool alive = true;
    };
    using SlotPtr = std::shared_ptr<Slot>;

    SubscriberSet() : state_(std::make_shared<State>()) {}

    Subscription insert(const Key& key, Fn fn) {
        auto slot = std::make_shared<Slot>(Slot{std::move(fn), true});
        std::uint64_t id = ++state_->next_id;
        state_->map[key].push_back({id, slot});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, key, id] {
            auto s = weak.lock();
            if (!s) return;
            auto it = s->map.find(key);
            if (it == s->map.end()) return;
            auto& v = it->second;
            for (auto e = v.begin(); e != v.end(); ++e) {
                if (e->id == id) {
                    e->slot->alive = false;
                    v.erase(e);
                    break;
                }
            }
            if (v.empty()) s->map.erase(it);
        });
    }

    std::vector<SlotPtr> snapshot(const Key& key) const {
        std::vector<SlotPtr> out;
        auto it = state_->map.find(key);
        if (it == state_->map.end()) return out;
        for (const auto& e : it->second) out.push_back(e.slot);
        return out;
    }

    void remove_key(const Key& key) {
        auto it = state_->map.find(key);
        if (it == state_->map.end()) return;
        for (auto& e : it->second) e.slot->alive = false;
        state_->map.erase(it);
    }

    bool empty(const Key& key) const { return state_->map.find(key) == state_->map.end(); }

private:
    struct Entry {
        std::uint64_t id;
        SlotPtr slot;
    };
    struct State {
        std::unordered_map<Key, std::vector<Entry>> map;
        std::uint64_t next_id = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace lorv::ui
