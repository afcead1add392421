/*
 * Decides which bindings a sequence of keystrokes triggers in a stack of key contexts, outermost
 * first. Text is parsed beforehand: contexts into words and pairs, predicates into a tree of
 * nodes, bindings into strokes, an action and a predicate. `Keymap::match` then compares strokes,
 * asks `depth_of` how deep each predicate holds, and ranks the hits by depth and then by how late
 * they were added. `bindings_for_action` goes the other way, from an action to its strokes, and
 * calls `match` to leave out overridden ones.
 */
#include "lorv_ui/keymap.hpp"

#include <algorithm>
#include <cctype>

namespace lorv::ui {

// --- Key contexts ------------------------------------------------------------

KeyContext KeyContext::parse(std::string_view text) {
    KeyContext ctx;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) {
            std::string_view word = text.substr(i, j - i);
            // Splits at the first '=', so `mode=a=b` sets key `mode` to `a=b`.
            if (auto eq = word.find('='); eq != std::string_view::npos)
                ctx.set(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
            else
                ctx.add(std::string(word));
        }
        i = j;
    }
    return ctx;
}

void KeyContext::add(std::string identifier) {
    if (!contains(identifier)) identifiers_.push_back(std::move(identifier));
}

// A key holds one value: setting it again replaces the old one, so in parsed text the last pair
// wins.
void KeyContext::set(std::string key, std::string value) {
    for (auto& [k, v] : pairs_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    pairs_.emplace_back(std::move(key), std::move(value));
}

bool KeyContext::contains(std::string_view identifier) const {
    return std::find(identifiers_.begin(), identifiers_.end(), identifier) != identifiers_.end();
}

// The pointer leads into `pairs_`, so it must not be kept across a change of the context; null
// means the key is not set.
const std::string* KeyContext::get(std::string_view key) const {
    for (const auto& [k, v] : pairs_)
        if (k == key) return &v;
    return nullptr;
}

// --- Predicates --------------------------------------------------------------

struct ContextPredicate::Node {
    enum class Kind { Identifier,
                      Equal,
                      NotEqual,
                      Not,
                      And,
                      Or,
                      Child };
    Kind kind = Kind::Identifier;
    // Identifier uses `a` alone; Equal and NotEqual compare the value of key `a` with `b`.
    std::string a, b;
    // Not uses `left` alone. For Child, `left` is the condition on an outer context and `right`
    // the one on the current context.
    std::shared_ptr<const Node> left, right;
};

namespace {

using Node = ContextPredicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// Recursive descent: child := or ('>' or)*; or := and ('||' and)*;
// and := unary ('&&' unary)*; unary := '!' unary | '(' child ')' | ident
// (('==' | '!=') ident)?
class Parser {
public:
    explicit Parser(std::string_view t) : text_(t) {}

    NodePtr parse() {
        NodePtr n = child();
        skip();
        // Leftover text fails the whole parse: `a b` stops after `a` and gives null rather than
        // half a predicate.
        if (!n || pos_ != text_.size()) return nullptr;
        return n;
    }

private:
    void skip() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    bool eat(std::string_view tok) {
        skip();
        if (text_.substr(pos_, tok.size()) == tok) {
            pos_ += tok.size();
            return true;
        }
        return false;
    }
    static NodePtr binary(Node::Kind k, NodePtr l, NodePtr r) {
        // A missing operand turns the whole expression null, which also ends the callers' loops,
        // so `a &&` is rejected.
        if (!l || !r) return nullptr;
        auto n = std::make_shared<Node>();
        n->kind = k;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }
    NodePtr child() {
        // Groups to the left: `a > b > c` becomes Child(Child(a, b), c), so `c` is tested on the
        // innermost context. '>' binds loosest, then `||`, then `&&`.
        NodePtr n = or_expr();
        while (n && eat(">")) n = binary(Node::Kind::Child, n, or_expr());
        return n;
    }
    NodePtr or_expr() {
        NodePtr n = and_expr();
        while (n && eat("||")) n = binary(Node::Kind::Or, n, and_expr());
        return n;
    }
    NodePtr and_expr() {
        NodePtr n = unary();
        while (n && eat("&&")) n = binary(Node::Kind::And, n, unary());
        return n;
    }
    NodePtr unary() {
        skip();
        if (pos_ < text_.size() && text_[pos_] == '!' && text_.substr(pos_, 2) != "!=") {
            ++pos_;
            // The operand takes in a following comparison, so `!a == b` means not (a == b).
            NodePtr inner = unary();
            if (!inner) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Not;
            n->left = std::move(inner);
            return n;
        }
        if (eat("(")) {
            NodePtr n = child();
            if (!n || !eat(")")) return nullptr;
            return n;
        }
        std::string id = ident();
        if (id.empty()) return nullptr;
        auto n = std::make_shared<Node>();
        n->a = std::move(id);
        if (eat("=="))
            n->kind = Node::Kind::Equal;
        else if (eat("!="))
            n->kind = Node::Kind::NotEqual;
        else
            return n;
        // The right side of a comparison is plain text, not a key to look up, and may not be
        // empty.
        n->b = ident();
        if (n->b.empty()) return nullptr;
        return n;
    }
    std::string ident() {
        skip();
        std::size_t start = pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')
                ++pos_;
            else
                break;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool eval_node(const Node& n, const std::vector<KeyContext>& stack, std::size_t depth) {
    // Depth counts from one: depth d looks at `stack[d - 1]`, and 0 means no context, where even a
    // negation is false.
    if (depth == 0) return false;
    const KeyContext& ctx = stack[depth - 1];
    switch (n.kind) {
        case Node::Kind::Identifier: return ctx.contains(n.a);
        case Node::Kind::Equal: {
            const std::string* v = ctx.get(n.a);
            return v && *v == n.b;
        }
        case Node::Kind::NotEqual: {
            const std::string* v = ctx.get(n.a);
            // A key that is not set counts as different from any value.
            return !v || *v != n.b;
        }
        case Node::Kind::Not: return !eval_node(*n.left, stack, depth);
        case Node::Kind::And: return eval_node(*n.left, stack, depth) && eval_node(*n.right, stack, depth);
        case Node::Kind::Or: return eval_node(*n.left, stack, depth) || eval_node(*n.right, stack, depth);
        case Node::Kind::Child:
            if (!eval_node(*n.right, stack, depth)) return false;
            // The outer condition may hold any number of levels up. With the stack [Workspace,
            // Pane, Editor], `Workspace > Editor` at depth 3 matches Editor, then tries depths 2
            // and 1 and succeeds at 1.
            for (std::size_t d = depth - 1; d > 0; --d)
                if (eval_node(*n.left, stack, d)) return true;
            return false;
    }
    return false;
}

}  // namespace

std::optional<ContextPredicate> ContextPredicate::parse(std::string_view text) {
    NodePtr root = Parser(text).parse();
    if (!root) return std::nullopt;
    ContextPredicate p;
    p.root_ = std::move(root);
    return p;
}

bool ContextPredicate::eval(const std::vector<KeyContext>& stack, std::size_t depth) const {
    if (!root_) return false;
    // A depth beyond the stack is cut to its size, which keeps the index in `eval_node` in range.
    return eval_node(*root_, stack, std::min(depth, stack.size()));
}

// --- Bindings ----------------------------------------------------------------

std::optional<KeyBinding> KeyBinding::make(std::string_view strokes, std::string_view action_name,
                                           std::string_view predicate) {
    KeyBinding b;
    std::size_t i = 0;
    while (i < strokes.size()) {
        while (i < strokes.size() && strokes[i] == ' ') ++i;
        std::size_t j = strokes.find(' ', i);
        if (j == std::string_view::npos) j = strokes.size();
        if (j > i) {
            auto ks = Keystroke::parse(strokes.substr(i, j - i));
            if (!ks) return std::nullopt;
            b.strokes.push_back(std::move(*ks));
        }
        i = j;
    }
    if (b.strokes.empty()) return std::nullopt;
    // An empty action name leaves `action` null, which makes the binding an unbinding; an unknown
    // name fails instead.
    if (!action_name.empty()) {
        auto action = ActionRegistry::global().build(action_name);
        if (!action) return std::nullopt;
        b.action = std::move(action);
    }
    if (!predicate.empty()) {
        // A predicate that does not parse rejects the binding, since dropping the predicate would
        // make it apply everywhere.
        b.predicate = ContextPredicate::parse(predicate);
        if (!b.predicate) return std::nullopt;
        b.predicate_text = std::string(predicate);
    }
    return b;
}

std::string KeyBinding::display() const {
    std::string out;
    for (const auto& s : strokes) {
        if (!out.empty()) out += ' ';
        out += s.display();
    }
    return out;
}

// Growing or clearing `bindings_` may invalidate the pointers that `match` and
// `bindings_for_action` returned.
void Keymap::add(KeyBinding binding) { bindings_.push_back(std::move(binding)); }

void Keymap::add_all(std::vector<KeyBinding> bindings) {
    for (auto& b : bindings) bindings_.push_back(std::move(b));
}

void Keymap::clear() { bindings_.clear(); }

// The innermost depth at which the predicate holds, found by searching from the top of the stack
// down. A binding without a predicate gets 0, weaker than any that matched a context; -1 means it
// does not apply.
int Keymap::depth_of(const KeyBinding& b, const std::vector<KeyContext>& stack) const {
    if (!b.predicate) return 0;
    for (std::size_t d = stack.size(); d > 0; --d)
        if (b.predicate->eval(stack, d)) return static_cast<int>(d);
    return -1;
}

KeymapMatch Keymap::match(const std::vector<Keystroke>& typed, const std::vector<KeyContext>& stack) const {
    struct Hit {
        const KeyBinding* binding;
        int depth;
        std::size_t order;
    };
    std::vector<Hit> exact;
    int pending_depth = -1;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const KeyBinding& b = bindings_[i];
        // A binding shorter than what was typed cannot match; the others must agree on every typed
        // stroke.
        if (b.strokes.size() < typed.size()) continue;
        bool prefix = true;
        for (std::size_t k = 0; k < typed.size() && prefix; ++k) prefix = b.strokes[k].matches(typed[k]);
        if (!prefix) continue;
        int depth = depth_of(b, stack);
        if (depth < 0) continue;
        // Equal length is a full match; a longer binding only waits for more strokes, and a longer
        // unbinding is nothing to wait for.
        if (b.strokes.size() == typed.size())
            exact.push_back({&b, depth, i});
        else if (b.action)
            pending_depth = std::max(pending_depth, depth);
    }
    // Deeper contexts come first, and at equal depth the binding added later wins, so later
    // additions override earlier ones.
    std::stable_sort(exact.begin(), exact.end(), [](const Hit& x, const Hit& y) {
        if (x.depth != y.depth) return x.depth > y.depth;
        return x.order > y.order;
    });
    KeymapMatch m;
    int best_exact = exact.empty() ? -1 : exact.front().depth;
    // Waits for more strokes only if a longer binding is at least as deep as the best full match.
    // A longer one at depth 2 does not hold up a full match at depth 3, but at depth 3 it does. An
    // unbinding counts as a full match here.
    m.pending = pending_depth >= 0 && pending_depth >= best_exact;
    for (const Hit& h : exact) {
        // An unbinding hides everything weaker for these strokes.
        if (!h.binding->action) break;
        m.bindings.push_back(h.binding);
    }
    return m;
}

std::vector<const KeyBinding*> Keymap::bindings_for_action(std::string_view action_name,
                                                           const std::vector<KeyContext>& stack) const {
    struct Hit {
        const KeyBinding* binding;
        int depth;
        std::size_t order;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const KeyBinding& b = bindings_[i];
        if (!b.action || b.action->name() != action_name) continue;
        int depth = depth_of(b, stack);
        if (depth < 0) continue;
        // Skip a binding whose strokes a stronger binding takes for another
        // action (or unbinds) in this context.
        KeymapMatch m = match(b.strokes, stack);
        // The front of the list is the winner and has an action, as `match` stops at an unbinding.
        // Only the action's name is compared, so a binding overridden by another for the same
        // action stays listed.
        if (m.bindings.empty() || m.bindings.front()->action->name() != action_name) continue;
        hits.push_back({&b, depth, i});
    }
    // Ranked as in `match`, so the first entry is the strongest binding for the action.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
        if (x.depth != y.depth) return x.depth > y.depth;
        return x.order > y.order;
    });
    std::vector<const KeyBinding*> out;
    for (const Hit& h : hits) out.push_back(h.binding);
    return out;
}

}  // namespace lorv::ui
