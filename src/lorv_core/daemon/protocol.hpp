#pragma once
// Records and messages of the pane channel.

#include <string>
#include <vector>

#include "lorv_core/core/json_describe.hpp"

namespace lorv_core::daemon::protocol {

// The shell a pane is started with.
struct ShellSpec {
    std::string program;
    std::vector<std::string> args;
    // The arguments are lorv's defaults for that shell, not the user's own.
    bool args_are_lorv_defaults = false;

    bool operator==(const ShellSpec&) const = default;
};

}  // namespace lorv_core::daemon::protocol

template <>
struct lorv_core::core::json::Describe<lorv_core::daemon::protocol::ShellSpec> {
    using T = lorv_core::daemon::protocol::ShellSpec;
    static constexpr std::string_view name = "ShellSpec";
    static constexpr auto fields = std::make_tuple(field("program", &T::program).required(), field("args", &T::args),
                                                   field("args_are_lorv_defaults", &T::args_are_lorv_defaults));
};
