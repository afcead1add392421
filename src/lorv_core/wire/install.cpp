#include "lorv_core/wire/install.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

namespace lorv_core::wire::install {

namespace {

template <class Hook>
struct Slot {
    std::mutex lock;
    std::shared_ptr<Hook> hook;
};

Slot<InstallConfirm>& confirm_slot() {
    static Slot<InstallConfirm> slot{{}, std::make_shared<DenyInstall>()};
    return slot;
}

Slot<InstallProgress>& progress_slot() {
    static Slot<InstallProgress> slot{{}, std::make_shared<SilentProgress>()};
    return slot;
}

template <class Hook>
std::shared_ptr<Hook> current(Slot<Hook>& slot) {
    std::lock_guard g(slot.lock);
    return slot.hook;
}

template <class Hook>
void replace(Slot<Hook>& slot, std::shared_ptr<Hook> hook) {
    std::lock_guard g(slot.lock);
    slot.hook = std::move(hook);
}

struct Registry {
    std::mutex lock;
    std::vector<MismatchedRemoteDaemon> entries;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::shared_ptr<InstallConfirm> install_confirm() { return current(confirm_slot()); }
std::shared_ptr<InstallProgress> install_progress() { return current(progress_slot()); }
void set_install_confirm(std::shared_ptr<InstallConfirm> hook) { replace(confirm_slot(), std::move(hook)); }
void set_install_progress(std::shared_ptr<InstallProgress> hook) { replace(progress_slot(), std::move(hook)); }

void record_mismatch(MismatchedRemoteDaemon entry) {
    auto& r = registry();
    std::lock_guard g(r.lock);
    bool known = std::any_of(r.entries.begin(), r.entries.end(), [&](const auto& e) { return e.host == entry.host; });
    if (!known) r.entries.push_back(std::move(entry));
}

void record_remote_mismatches(std::vector<MismatchedRemoteDaemon> entries) {
    for (auto& e : entries) record_mismatch(std::move(e));
}

void forget_remote_mismatch(std::string_view host) {
    auto& r = registry();
    std::lock_guard g(r.lock);
    std::erase_if(r.entries, [&](const auto& e) { return e.host == host; });
}

std::vector<MismatchedRemoteDaemon> take_mismatched_remote_daemons() {
    auto& r = registry();
    std::lock_guard g(r.lock);
    return std::exchange(r.entries, {});
}

namespace asset {

std::string_view interned(std::string_view name) {
    for (std::string_view known : {kMacosX86_64, kMacosAarch64, kLinuxX86_64Musl, kLinuxAarch64Musl})
        if (name == known) return known;
    if (name.empty()) return {};
    // Kept for the life of the process: a deque never moves its elements.
    static std::mutex lock;
    static auto* names = new std::deque<std::string>;
    std::lock_guard g(lock);
    return names->emplace_back(name);
}

}  // namespace asset

}  // namespace lorv_core::wire::install
