#include "lorv_core/daemon/install.hpp"

#include <algorithm>
#include <mutex>

namespace lorv_core::daemon::install {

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

std::vector<MismatchedRemoteDaemon> take_mismatched_remote_daemons() {
    auto& r = registry();
    std::lock_guard g(r.lock);
    return std::exchange(r.entries, {});
}

}  // namespace lorv_core::daemon::install
