#pragma once
// Kimi's hooks live in the [[hooks]] tables of its TOML configuration. This
// editor adds and removes whole [[hooks]] tables by lines and leaves every
// other byte of the user's file as it was; toml++ validates the text before
// and after each edit.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_core::agents::agent_hooks::toml_hooks {

enum class Shape { Absent,
                   EmptyInline,
                   Tables,
                   Other };

struct HookTable {
    std::optional<std::string> event;
    std::optional<std::string> command;
};

class Document {
public:
    // Fails with the TOML reader's description when the text is not TOML.
    static base::Result<Document> parse(std::string text);

    Shape shape() const { return shape_; }
    // The tables of "hooks", in order (Tables only).
    const std::vector<HookTable>& tables() const { return tables_; }

    // Removes a `hooks = []` line (EmptyInline only).
    base::Result<void> remove_empty_inline();
    // Removes the tables `remove` picks; returns how many went.
    template <class Pred>
    base::Result<std::size_t> remove_tables_if(Pred remove) {
        std::vector<bool> which;
        for (const auto& t : tables_) which.push_back(remove(t));
        return remove_marked(which);
    }
    // Appends one [[hooks]] table per (event, command).
    base::Result<void> append_tables(const std::vector<std::pair<std::string, std::string>>& tables);

    const std::string& text() const { return text_; }

private:
    struct Block {
        std::size_t begin = 0;  // byte offsets into text_
        std::size_t end = 0;
    };
    base::Result<std::size_t> remove_marked(const std::vector<bool>& which);
    base::Result<void> reload(std::string text);

    std::string text_;
    Shape shape_ = Shape::Absent;
    std::vector<HookTable> tables_;
    std::vector<Block> blocks_;  // one per table, Tables only
    Block inline_;               // the `hooks = [...]` lines, EmptyInline only
};

}  // namespace lorv_core::agents::agent_hooks::toml_hooks
