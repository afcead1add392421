#pragma once
// The configuration as the interface holds it: one application-wide value
// with the fields of the core record. Views observe it and re-apply their
// settings when it is replaced.

#include "lorv_core/config/config.hpp"

namespace lorv_app::config {

struct Config : lorv_core::config::Config {
    Config() = default;
    explicit Config(lorv_core::config::Config core) : lorv_core::config::Config(std::move(core)) {}
};

}  // namespace lorv_app::config
