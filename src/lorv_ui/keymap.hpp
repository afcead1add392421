#pragma once
// Key contexts, context predicates and the keymap.
//
// An element declares a key context ("Terminal alt_screen", "mode=full"): a
// set of identifiers and key=value pairs. The focused element and its
// ancestors give a stack of contexts, outermost first. A binding's predicate
// ("Terminal && !alt_screen", "Workspace > Pane", "mode == full") is tested
// against that stack: identifiers and pairs against the innermost context,
// `A > B` means B holds here and A on some ancestor.
//
// Precedence: a binding whose predicate holds deeper in the stack wins over
// one that holds only further out; bindings without a predicate hold at the
// root; among equals the one added last wins. A binding without an action
// disables the weaker bindings of its strokes.

#include "lorv_ui/action.hpp"
#include "lorv_ui/keystroke.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorv::ui {

class KeyContext {
public:
    KeyContext() = default;
    // "Terminal alt_screen mode=full"
    static KeyContext parse(std::string_view text);

    void add(std::string identifier);
    void set(std::string key, std::string value);
    bool contains(std::string_view identifier) const;
    const std::string* get(std::string_view key) const;
    bool empty() const { return identifiers_.empty() && pairs_.empty(); }

private:
    std::vector<std::string> identifiers_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

class ContextPredicate {
public:
    // Nothing when the text does not parse.
    static std::optional<ContextPredicate> parse(std::string_view text);
    bool eval(const std::vector<KeyContext>& stack) const { return eval(stack, stack.size()); }
    // Against the first `depth` contexts of the stack.
    bool eval(const std::vector<KeyContext>& stack, std::size_t depth) const;

    struct Node;

private:
    std::shared_ptr<const Node> root_;
};

struct KeyBinding {
    std::vector<Keystroke> strokes;
    // Null: the strokes are unbound here.
    std::shared_ptr<const Action> action;
    std::optional<ContextPredicate> predicate;
    std::string predicate_text;

    // "ctrl-k ctrl-w", an action name and a predicate text (may be empty).
    // Nothing when a stroke, the action name or the predicate is unknown.
    static std::optional<KeyBinding> make(std::string_view strokes, std::string_view action_name,
                                          std::string_view predicate = {});
    // "Ctrl+K Ctrl+W"
    std::string display() const;
};

struct KeymapMatch {
    // Bindings whose strokes equal the typed ones, strongest first.
    std::vector<const KeyBinding*> bindings;
    // A longer binding starts with the typed strokes and is at least as
    // strong as the best complete one: wait for more strokes.
    bool pending = false;
};

class Keymap {
public:
    void add(KeyBinding binding);
    void add_all(std::vector<KeyBinding> bindings);
    void clear();
    const std::vector<KeyBinding>& bindings() const { return bindings_; }

    KeymapMatch match(const std::vector<Keystroke>& typed, const std::vector<KeyContext>& stack) const;
    // The bindings of an action that hold for a focus target with this
    // context stack, strongest first (for key badges and menus).
    std::vector<const KeyBinding*> bindings_for_action(std::string_view action_name,
                                                       const std::vector<KeyContext>& stack) const;

private:
    // The deepest stack depth at which the binding holds: 0 for a binding
    // without a predicate, -1 when it holds nowhere.
    int depth_of(const KeyBinding& b, const std::vector<KeyContext>& stack) const;

    std::vector<KeyBinding> bindings_;
};

}  // namespace lorv::ui
