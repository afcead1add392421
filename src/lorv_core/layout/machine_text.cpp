// machine.json's text, written straight from the records.
//
// Every structural edit writes the whole tree, so this is on the hot path of
// each layout request; building a generic JSON document first and printing
// it costs several times as much at the tree's size limits. The output is
// the codec's own pretty form, less the attachments (the tests hold the two
// to the same bytes).

#include <utf8proc.h>

#include <charconv>

#include "lorv_core/base/json.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_core::layout::machine {

namespace {

// Keeps the punctuation right while the caller streams values: counts_ decides commas and
// indentation, after_key_ whether a value continues its key's line. The caller must pair each
// begin with its end and call key() before each object member; neither is checked here.
// begin_object, key("id"), number(3), end_object gives "{", then "id": 3 on a line indented by two
// spaces, then "}" on a line of its own.
class PrettyWriter {
public:
    explicit PrettyWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    void key(std::string_view k) {
        separate();
        quoted(k);
        out_ += ": ";
        after_key_ = true;
    }

    void string(std::string_view s) {
        before_value();
        quoted(s);
    }
    void null() { raw("null"); }
    void boolean(bool b) { raw(b ? "true" : "false"); }
    void number(std::uint64_t n) {
        // The largest 64-bit value has 20 digits, so the conversion always fits and ec needs no
        // check.
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        raw(std::string_view(buf, static_cast<std::size_t>(end - buf)));
    }
    // The float's shortest form, written as a float even when whole.
    void number(float f) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
        std::string_view s(buf, static_cast<std::size_t>(end - buf));
        // JSON has no infinity or NaN; to_chars spells both with an n, and they become null. The
        // test comes before raw() because null() places its own separator, and a second one would
        // break the text.
        if (ec != std::errc() || s.find_first_of("ni") != std::string_view::npos) return null();
        raw(s);
        // 1 comes out of to_chars as "1" and gains the suffix; "0.5" or a form with an exponent is
        // left alone.
        if (s.find_first_of(".e") == std::string_view::npos) out_ += ".0";
    }

    template <class T>
    void optional_string(const std::optional<T>& s) {
        if (s)
            string(*s);
        else
            null();
    }

private:
    void raw(std::string_view v) {
        before_value();
        out_ += v;
    }
    // After a key, the comma and indentation are already written, so only the flag is cleared. An
    // array element has to separate itself, and the outermost value has nothing to be separated
    // from.
    void before_value() {
        if (after_key_)
            after_key_ = false;
        else if (!counts_.empty())
            separate();
    }
    // Needs an open container, since it reads counts_.back(). The count goes up here for object
    // members and array elements alike; the first one sees 0 and gets no comma.
    void separate() {
        if (counts_.back()++ > 0) out_ += ',';
        newline();
    }
    void open(char c) {
        // Must run before the push: the new container counts as an element of its parent and is
        // placed at the parent's indentation.
        before_value();
        out_ += c;
        counts_.push_back(0);
    }
    void close(char c) {
        std::size_t n = counts_.back();
        // Popped before the line break so that the closing bracket is indented like the line that
        // opened the container. An empty container gets no break and stays "{}" or "[]".
        counts_.pop_back();
        if (n > 0) newline();
        out_ += c;
    }
    void newline() {
        out_ += '\n';
        out_.append(2 * counts_.size(), ' ');
    }

    // Valid UTF-8 beyond ASCII passes through unescaped; quotes, backslashes and control
    // characters are escaped, so a string never breaks the line structure.
    void quoted(std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t i = 0;
        while (i < s.size()) {
            // Plain printable ASCII goes over in runs.
            std::size_t run = i;
            while (run < s.size()) {
                auto b = static_cast<unsigned char>(s[run]);
                if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
                ++run;
            }
            out_.append(s.substr(i, run - i));
            i = run;
            if (i == s.size()) break;
            auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                utf8proc_int32_t cp;
                // The remaining length is passed so that a sequence cut off at the end of s comes
                // back as an error (a negative result) instead of being read past the end.
                auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                          static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
                if (n > 0) {
                    out_.append(s.substr(i, static_cast<std::size_t>(n)));
                    i += static_cast<std::size_t>(n);
                } else {
                    out_ += "\xEF\xBF\xBD";  // as the codec's writer replaces a bad byte
                    // Skips one byte only, so decoding resumes at the very next: the bytes E2 82
                    // with their third missing become two replacement characters.
                    ++i;
                }
                continue;
            }
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out_ += "\\u00";
                        out_ += kHex[c >> 4];
                        out_ += kHex[c & 0xf];
                    } else {
                        out_ += static_cast<char>(c);
                    }
            }
            ++i;
        }
        out_ += '"';
    }

    // Borrowed: the string must outlive the writer.
    std::string& out_;
    std::vector<std::size_t> counts_;  // elements written so far, per open container
    bool after_key_ = false;
};

// Recurses down the tree, wrapping each node in an object whose single key names its kind: a leaf
// of pane 7 becomes {"Leaf": {"pane": 7}}, spread over lines. A node that is not a split is taken
// to be a leaf, and a split must have both children, since both are dereferenced.
void write_node(PrettyWriter& w, const PaneNode& n) {
    w.begin_object();
    if (const auto* s = n.as_split()) {
        w.key("Split");
        w.begin_object();
        w.key("axis");
        w.string(s->axis == Axis::Horizontal ? "horizontal" : "vertical");
        w.key("ratio");
        w.number(s->ratio);
        w.key("a");
        write_node(w, *s->a);
        w.key("b");
        write_node(w, *s->b);
        w.end_object();
    } else {
        w.key("Leaf");
        w.begin_object();
        w.key("pane");
        w.number(n.as_leaf()->pane);
        w.end_object();
    }
    w.end_object();
}

void write_strings(PrettyWriter& w, const std::vector<std::string>& xs) {
    w.begin_array();
    for (const auto& x : xs) w.string(x);
    w.end_array();
}

// An absent value is written as null with its key kept, so the object has the same four keys
// whatever is known. Keys come out in the order of the calls; moving one changes the file's bytes.
void write_agent(PrettyWriter& w, const AgentFacts& a) {
    w.begin_object();
    w.key("agent");
    w.string(base::json::enum_name(a.agent));
    w.key("session_id");
    w.optional_string(a.session_id);
    w.key("launch_argv");
    if (a.launch_argv)
        write_strings(w, *a.launch_argv);
    else
        w.null();
    w.key("status");
    if (a.status)
        w.string(base::json::enum_name(*a.status));
    else
        w.null();
    w.end_object();
}

void write_shell(PrettyWriter& w, const ShellSpec& s) {
    w.begin_object();
    w.key("program");
    w.string(s.program);
    w.key("args");
    write_strings(w, s.args);
    w.key("args_are_lorv_defaults");
    w.boolean(s.args_are_lorv_defaults);
    w.end_object();
}

void write_record(PrettyWriter& w, const PaneRecord& r) {
    w.begin_object();
    w.key("id");
    w.number(r.id);
    w.key("cwd");
    w.optional_string(r.cwd);
    w.key("title");
    w.string(r.title);
    w.key("osc_title");
    w.optional_string(r.osc_title);
    w.key("agent");
    if (r.agent)
        write_agent(w, *r.agent);
    else
        w.null();
    w.key("shell");
    if (r.shell)
        write_shell(w, *r.shell);
    else
        w.null();
    w.key("live");
    w.boolean(r.live);
    w.end_object();
}

void write_tab(PrettyWriter& w, const Tab& t) {
    w.begin_object();
    w.key("id");
    w.string(t.id.to_string());
    w.key("name");
    w.optional_string(t.name);
    w.key("sidebar_group");
    w.optional_string(t.sidebar_group);
    w.key("root");
    write_node(w, t.root);
    w.end_object();
}

void write_workspace(PrettyWriter& w, const Workspace& ws) {
    w.begin_object();
    w.key("id");
    w.string(ws.id.to_string());
    w.key("name");
    w.optional_string(ws.name);
    w.key("last_active");
    w.number(ws.last_active);
    w.key("tabs");
    w.begin_array();
    for (const auto& t : ws.tabs) write_tab(w, t);
    w.end_array();
    w.key("active_tab");
    if (ws.active_tab)
        w.string(ws.active_tab->to_string());
    else
        w.null();
    w.end_object();  // attachments live in memory only
}

}  // namespace

std::string machine_file_text(const Machine& machine) {
    std::string out;
    // A size guess that saves regrowing the string, not a limit: 10 panes and 2 workspaces reserve
    // 256 + 3200 + 1024 = 4480 bytes.
    out.reserve(256 + machine.panes.size() * 320 + machine.workspaces.size() * 512);
    PrettyWriter w(out);
    w.begin_object();
    w.key("workspaces");
    w.begin_array();
    for (const auto& ws : machine.workspaces) write_workspace(w, ws);
    w.end_array();
    w.key("panes");
    w.begin_array();
    for (const auto& r : machine.panes) write_record(w, r);
    w.end_array();
    // The text ends at this brace, with no final newline.
    w.end_object();
    return out;
}

}  // namespace lorv_core::layout::machine
