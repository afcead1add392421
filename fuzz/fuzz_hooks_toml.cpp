// A coding agent's TOML configuration as the user left it: reading its
// [[hooks]] tables never crashes, and every edit either fails cleanly or
// leaves a document that reads back with exactly the tables it meant.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lorv_core/agents/agent_hooks_toml.hpp"

namespace toml_hooks = lorv_core::agents::agent_hooks::toml_hooks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = toml_hooks::Document::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    switch (doc->shape()) {
        case toml_hooks::Shape::EmptyInline:
            if (doc->remove_empty_inline() && doc->shape() == toml_hooks::Shape::EmptyInline) std::abort();
            break;
        case toml_hooks::Shape::Tables: {
            std::size_t before = doc->tables().size();
            std::size_t n = 0;
            auto removed = doc->remove_tables_if([&](const toml_hooks::HookTable&) { return n++ % 2 == 0; });
            if (removed && doc->tables().size() + *removed != before) std::abort();
            break;
        }
        default:
            break;
    }
    std::size_t before = doc->shape() == toml_hooks::Shape::Tables ? doc->tables().size() : 0;
    if (doc->append_tables({{"Stop", "lorv agent-hook stop"}, {"Notification", "lorv agent-hook 'say \"hi\"'"}})) {
        auto again = toml_hooks::Document::parse(doc->text());
        if (!again || again->shape() != toml_hooks::Shape::Tables || again->tables().size() != before + 2) std::abort();
        const auto& last = again->tables().back();
        if (last.event != "Notification" || last.command != "lorv agent-hook 'say \"hi\"'") std::abort();
    }
    return 0;
}
