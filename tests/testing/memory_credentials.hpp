#pragma once
// A credential store held in memory, for interface tests that draw or drive
// the pages without a Secret Service; it can be told to fail.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "lorv_app/hosts/keychain.hpp"

namespace lorv_testing {

class MemoryCredentials final : public lorv_app::hosts::CredentialStore {
public:
    using Key = std::pair<std::string, std::string>;
    lorv_app::hosts::CredentialResult<std::optional<std::string>> get(std::string_view service, std::string_view account) override {
        std::lock_guard lock(mutex_);
        if (failing_) return std::unexpected(lorv_app::hosts::CredentialError{"locked"});
        auto it = items_.find({std::string(service), std::string(account)});
        if (it == items_.end()) return std::optional<std::string>{};
        return std::optional<std::string>(it->second);
    }
    lorv_app::hosts::CredentialResult<void> set(std::string_view service, std::string_view account, std::string_view secret) override {
        std::lock_guard lock(mutex_);
        if (failing_) return std::unexpected(lorv_app::hosts::CredentialError{"locked"});
        items_[{std::string(service), std::string(account)}] = std::string(secret);
        return {};
    }
    lorv_app::hosts::CredentialResult<void> remove(std::string_view service, std::string_view account) override {
        std::lock_guard lock(mutex_);
        if (failing_) return std::unexpected(lorv_app::hosts::CredentialError{"locked"});
        items_.erase({std::string(service), std::string(account)});
        return {};
    }
    void fail(bool on) {
        std::lock_guard lock(mutex_);
        failing_ = on;
    }
    std::map<Key, std::string> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }

private:
    std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool failing_ = false;
};

}  // namespace lorv_testing
