#pragma once
// What one row of the command palette is and does: its label, the texts a
// search also matches, a muted second text, its group, and the kind of
// command choosing it runs. Kinds without data have a stable id, the key
// their use is counted under in config.json ("new-tab"); the kinds that
// carry a tab, a theme, a profile or a typed target have none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/actions/key_table.hpp"
#include "lorv_core/base/uuid.hpp"

namespace lorv_app::palette {

using actions::CommandGroup;

struct CommandKind {
    enum class Data : std::uint8_t {
        None,                 // a kind named by its id
        ConnectTyped,         // text: an ssh command line as typed
        ApplyTheme,           // index into the theme list
        SwitchToTab,          // tab index in the window
        OpenSshProfile,       // the profile's id
        EditSshProfile,       // the profile's id
        ConnectTarget,        // text: [user@]host[:port]
        SaveTargetAsProfile,  // text: [user@]host[:port]
    };
    Data data = Data::None;
    std::string_view simple_id;  // for Data::None
    std::string text;
    std::uint64_t index = 0;
    lorv_core::base::Uuid profile;

    // The kind of an id in the vocabulary; none for an unknown id.
    static std::optional<CommandKind> of(std::string_view id);
    static CommandKind typed(Data data, std::string text);
    static CommandKind numbered(Data data, std::uint64_t index);
    static CommandKind for_profile(Data data, const lorv_core::base::Uuid& id);

    std::optional<std::string_view> id() const;
    bool operator==(const CommandKind&) const = default;
};

// The key stroke a row shows: its action's first binding, or a fixed
// stroke for the pane's clipboard keys; neither for kinds without one.
struct KindKeys {
    std::string_view action;  // bare action name
    std::string_view fixed;   // key-stroke text
};
KindKeys keys_of(const CommandKind& kind);

// Every id of the vocabulary, in order.
std::vector<std::string_view> all_ids();

struct Command {
    std::string label;
    std::vector<std::string> keywords;
    std::optional<std::string> secondary;
    CommandKind kind;
    CommandGroup group = CommandGroup::Application;
    // Loses work or running shells: a search ranks it below every title
    // match unless its own title matched.
    bool destructive = false;

    // The label as given; the kind's id the only keyword.
    static Command make(std::string label, CommandKind kind);
    // The message in the interface language; the keywords also hold it in
    // the other languages, so a row is found by its name in any of them.
    static Command localized(lorv_app::i18n::L10nKey message, CommandKind kind);
    // "SSH: Connect {input}" for a typed ssh command line, or "SSH: Add
    // Connection…" while nothing is typed; the kind keeps the input as
    // typed.
    static Command ssh_connect(std::string_view input);
};

}  // namespace lorv_app::palette
