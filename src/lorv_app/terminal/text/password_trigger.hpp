#pragma once
// Password triggers: rules that type a keychain secret into a pane when its
// output shows a prompt. The matcher cuts a pane's raw output into visible
// characters, line breaks and skipped controls, keeps the visible text of
// the cursor's line, and fires a rule only when its pattern ends that text
// (nothing but spaces printed after it): a program that merely prints the
// pattern amid other text never gets a secret typed into it.
//
// Nor does a line the user is typing: the echo of a command line that holds
// the prompt's words looks just like the prompt. A rule fires only on a
// line no input of the user reached: none since the line an Enter ended
// (its echo's new line, not the key itself, ends the typing, since the echo
// of keys already sent may still be on its way), and none inside a shell's
// command line as its integration marks it (OSC 133 B up to A, C or D),
// which also covers input from other clients of the pane.
//
// Above all, a rule fires only while the pane's terminal reads a hidden line
// (echo off, canonical input), as a program asking for a secret sets it and
// the pane's server reports: printed text that ends in the prompt's words,
// even alone on its line, is not a prompt. A pane whose server does not
// report it never fires by itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/config/config.hpp"

namespace re2 {
class RE2;
}

namespace lorv_app::terminal::text {

using PasswordTrigger = lorv_core::config::PasswordTrigger;
using TriggerClock = std::chrono::steady_clock;

struct OutputEvent {
    enum class Kind { Visible,
                      LineBreak,
                      Skip,
                      Incomplete };
    Kind kind = Kind::Incomplete;
    std::size_t len = 0;  // bytes taken
    char32_t ch = 0;      // the character of Visible
    bool operator==(const OutputEvent&) const = default;
};

// The event at the front of `bytes` (pure).
OutputEvent next_event(std::string_view bytes);

// The pane's terminal as its server reports it: whether the foreground
// program reads a hidden line, and the foreground group while echo is off.
struct EchoSeen {
    bool hidden = false;
    std::int64_t foreground = 0;
    bool operator==(const EchoSeen&) const = default;
};

struct FiredTrigger {
    std::string credential;
    bool send_enter = true;
    bool operator==(const FiredTrigger&) const = default;
};

// Whether a regular-expression rule's pattern compiles as the matcher
// compiles it (RE2: linear time on whatever a pane prints).
bool trigger_pattern_compiles(std::string_view pattern);

class PasswordTriggerMatcher {
public:
    static constexpr std::size_t kMaxTail = 3072;
    // An escape string left open longer than this is skipped to its end
    // without being kept.
    static constexpr std::size_t kMaxPending = 65536;
    static constexpr std::chrono::milliseconds kMinCooldown{250};

    PasswordTriggerMatcher();
    ~PasswordTriggerMatcher();

    // Appends a character to the line's text, keeping its last 3072 bytes.
    void push_visible(char32_t c);
    // What the user sent to the pane: keys, pastes, typed lines. The
    // secrets the triggers type are not input.
    void note_input(std::string_view bytes);
    // What the pane's server last said of its terminal: a hidden line is
    // read (true), what is typed is shown (false), or nothing (none).
    void note_echo(std::optional<bool> hidden) { input_hidden_ = hidden.value_or(false); }
    bool input_hidden() const { return input_hidden_; }
    // Whether the cursor line may hold what the user typed.
    bool line_holds_input() const { return typed_ || in_command_line_; }
    // Reads a chunk of output; then, when the line ends in visible text that
    // came in this chunk and a hidden line is read, tries the rules in order. The first enabled rule
    // with a pattern and a credential, out of its credential's cooldown,
    // whose pattern ends the line fires: the line's text is emptied and the
    // credential's cooldown starts.
    std::optional<FiredTrigger> scan(std::string_view chunk, const std::vector<PasswordTrigger>& rules,
                                     TriggerClock::time_point now);
    // The program that printed the line began to read a hidden line after
    // it: the rules are tried on the line as the last scan left it, once,
    // when that scan did not try them only because no hidden line was read.
    std::optional<FiredTrigger> retest(const std::vector<PasswordTrigger>& rules, TriggerClock::time_point now);
    // Whether the last scan left a line the rules wait to be tried on.
    bool awaits_reading() const { return untested_; }

    const std::string& tail() const { return tail_; }
    std::size_t pending_bytes() const { return pending_.size(); }
    // Counts every character and line break read: unchanged while nothing
    // has been printed.
    std::uint64_t output_mark() const { return mark_; }

private:
    bool matches_at_end(const PasswordTrigger& rule);
    std::optional<FiredTrigger> test_rules(const std::vector<PasswordTrigger>& rules, TriggerClock::time_point now);
    void on_new_line();
    void on_string(std::string_view string);

    std::string tail_;
    std::string pending_;
    bool skipping_string_ = false;
    std::map<std::string, TriggerClock::time_point> last_fired_;
    std::uint64_t mark_ = 0;
    // Input went out since the line the last Enter ended; `submitted_`: an
    // Enter came last, so the output's next new line ends `typed_`.
    bool typed_ = false;
    bool submitted_ = false;
    // Between a shell's prompt end (OSC 133 B) and its command's start.
    bool in_command_line_ = false;
    bool input_hidden_ = false;
    bool untested_ = false;
    // Compiled patterns ("pattern, then nothing but spaces"), none for a
    // pattern that does not compile.
    std::map<std::string, std::shared_ptr<const re2::RE2>> compiled_;
};

}  // namespace lorv_app::terminal::text
