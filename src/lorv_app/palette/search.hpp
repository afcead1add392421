#pragma once
// The palette's list model: the fixed sections shown while nothing is
// typed (with the Recent section of the commands run most, and most
// lately), the ranked search while the user types, the two quick-connect
// rows for a query that reads as an SSH target, and the subsequence score
// everything is ranked by.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/palette/command.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::palette {

using Frecency = std::map<std::string, lorv_core::config::ProfileUsage>;

struct Section {
    std::vector<Command> items;
    std::optional<std::string> title;  // none: no header row
};

struct RowPosition {
    std::size_t section = 0;
    std::size_t row = 0;
    bool operator==(const RowPosition&) const = default;
};

// How well `query` matches `candidate` as a subsequence, case and the
// query's white space ignored: word starts, runs and a whole or leading
// match score higher, long candidates a little lower. None: no match.
std::optional<std::int32_t> fuzzy_score(std::string_view query, std::string_view candidate);

// A command's weight by its uses: the count, halved after a week, a third
// after two, and so on. None for a command without an id or never run.
std::optional<double> frecency_weight(const Command& command, const Frecency& frecency, std::uint64_t now);
// What a weight adds to a search score: round(min(ln(1 + w) × 8, 24)).
std::int32_t frecency_bonus(std::optional<double> weight);

// The sections while nothing is typed: Recent (the five heaviest), then
// each group in its order, leaving out what Recent shows.
std::vector<Section> grouped_sections(const std::vector<Command>& commands, const Frecency& frecency, std::uint64_t now);

class PaletteModel {
public:
    // One untitled section of every command, the first row selected.
    explicit PaletteModel(std::vector<Command> commands);

    std::vector<Command> commands;
    std::vector<Section> sections;
    std::optional<RowPosition> selected;
    // The SSH connect list: whatever is typed becomes its one row.
    bool ssh_mode = false;
    // The root list: fixed sections while empty, quick-connect rows.
    bool root = false;
    // Read on every search; may be null.
    const Frecency* frecency = nullptr;
    std::uint64_t now = 0;

    void perform_search(std::string_view query);
    const Command* at(RowPosition p) const;

private:
    // Each command's texts lower-cased once, when the model is made (for a
    // list of hundreds, the lowering was most of a keystroke's search); the
    // commands are fixed for the model's life.
    struct Lowered {
        std::u32string label;
        std::optional<std::u32string> secondary;
        std::vector<std::u32string> keywords;
    };
    std::vector<Lowered> lowered_;
    void lower_commands();
};

}  // namespace lorv_app::palette
