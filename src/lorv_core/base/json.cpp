/*
 * Parses JSON text into a value tree under strict rules, words the errors of reading, and moves
 * records to and from JSON through tables of their fields. Parser events drive a builder that
 * keeps a stack of open containers and stops the parser by returning false. Its semantic error, if
 * set, wins over the syntax error, which gets a line and column. The record functions know members
 * only as untyped pointers and leave the typed work to the function pointers in each table row.
 */
#include "lorv_core/base/json.hpp"

#include <fmt/format.h>

#include <span>
#include <unordered_set>

namespace lorv_core::base::json {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Objects up to this size are checked for duplicate keys by a linear scan;
// larger ones get a hash set so hostile input cannot make parsing quadratic.
constexpr std::size_t kLinearKeyCheck = 16;

// Builds the document while refusing what the plain parser would accept:
// duplicate keys and excessive nesting. Containers are built bottom-up:
// each collects its finished children and becomes a value only when it
// closes. Placing an open object in its parent and filling it in place
// would copy whole subtrees whenever the parent's storage grows (an ordered
// object's entries have const keys, so they cannot be moved), and every
// insertion by key would search the object linearly.
class StrictBuilder {
public:
    // Each event handler returns true to go on and false to stop the parse.
    explicit StrictBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() { return put(Value(nullptr)); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(Value::number_integer_t i) { return put(Value(i)); }
    bool number_unsigned(Value::number_unsigned_t u) { return put(Value(u)); }
    bool number_float(Value::number_float_t f, const std::string&) { return put(Value(f)); }
    bool string(std::string& s) { return put(Value(std::move(s))); }
    // Required by the parser's event interface; JSON text has no binary values.
    bool binary(Value::binary_t&) { return put(Value(nullptr)); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Runs with an object on top of the stack. The first 16 keys are compared one by one; when the
    // 17th arrives, the set is built from the 16 stored keys plus the new one, and it alone
    // decides from then on. The set holds its own copies because the key is moved into the frame
    // afterwards.
    bool key(std::string& k) {
        Frame& f = stack_.back();
        if (f.keys) {
            if (!f.keys->insert(k).second) return duplicate(k);
        } else {
            for (const auto& [existing, _] : f.members)
                if (existing == k) return duplicate(k);
            if (f.members.size() >= kLinearKeyCheck) {
                f.keys = std::make_unique<std::unordered_set<std::string>>();
                for (const auto& [existing, _] : f.members) f.keys->insert(existing);
                f.keys->insert(k);
            }
        }
        f.key = std::move(k);
        return true;
    }

    // Only notes the details; parse() builds the message, since it has the text needed to find
    // line and column.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        syntax_position_ = position;
        syntax_what_ = ex.what();
        return false;
    }

    // Moves the root out, so it is meant for one call after a successful parse.
    Value take() { return std::move(root_); }
    const std::string& semantic_error() const { return semantic_error_; }
    std::size_t syntax_position() const { return syntax_position_; }
    const std::string& syntax_what() const { return syntax_what_; }

private:
    // A container still being read. Either members or items fills up, depending on the object
    // flag; keys stays null while the object is small.
    struct Frame {
        bool object = false;
        std::vector<std::pair<std::string, Value>> members;  // objects
        Value::array_t items;                                // arrays
        std::string key;                                     // the key awaiting its value
        std::unique_ptr<std::unordered_set<std::string>> keys;
    };

    bool duplicate(const std::string& k) {
        semantic_error_ = fmt::format("duplicate field `{}`", k);
        return false;
    }

    // Hands a finished value to the innermost open container, or makes it the root when none is
    // open. In an object it uses up the key stored by the key() call just before.
    bool put(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
        } else if (Frame& f = stack_.back(); f.object) {
            f.members.emplace_back(std::move(f.key), std::move(v));
        } else {
            f.items.push_back(std::move(v));
        }
        return true;
    }

    bool open(bool object) {
        // Checked before the push: with max_depth 128, 127 containers can be open at once and the
        // opening of one more is refused.
        if (stack_.size() + 1 >= max_depth_) {
            semantic_error_ = "recursion limit exceeded";
            return false;
        }
        stack_.emplace_back().object = object;
        return true;
    }

    bool close() {
        // The frame must leave the stack before put() runs, because put() takes the top frame as
        // the parent.
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (!f.object) return put(Value(std::move(f.items)));
        Value v = Value::object();
        // Keys are known to be distinct: append without the map's search.
        using Entries = std::vector<std::pair<const std::string, Value>>;
        auto& entries = static_cast<Entries&>(v.get_ref<Value::object_t&>());
        // Room for all entries is made up front, as growing later would copy entries whose const
        // keys rule out a move.
        entries.reserve(f.members.size());
        for (auto& [k, child] : f.members) entries.emplace_back(std::move(k), std::move(child));
        return put(std::move(v));
    }

    std::size_t max_depth_;
    Value root_;
    std::vector<Frame> stack_;
    std::string semantic_error_;
    std::size_t syntax_position_ = 0;
    std::string syntax_what_;
};

std::string at_position(std::string_view text, std::size_t position) {
    // `position` counts the bytes read, the offending one included.
    std::size_t end = std::min(position, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    // Stops short of the offending byte, so a newline that is itself the error still counts as
    // part of the line it ends.
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = end >= line_start ? end - line_start : 0;
    return fmt::format(" at line {} column {}", line, column);
}

std::string syntax_message(const std::string& what) {
    // This test must come first: "unexpected end of input" also contains "expected end of input",
    // so the other order would report a cut-off text as trailing characters.
    if (what.find("unexpected end of input") != std::string::npos) return "EOF while parsing a value";
    if (what.find("expected end of input") != std::string::npos) return "trailing characters";
    // nlohmann: "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    auto colon = what.find(": ");
    // Cuts the library's prefix with its own position, since the caller appends one.
    std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    return detail;
}

}  // namespace

Result<Value> parse(std::string_view text, ParseOptions options) {
    if (text.starts_with(kBom)) {
        // The underlying lexer would skip it silently; only some files allow it.
        if (!options.skip_bom) return std::unexpected(custom("expected value at line 1 column 1"));
        // Lines and columns are therefore counted from after the mark.
        text.remove_prefix(kBom.size());
    }
    StrictBuilder builder(options.max_depth);
    bool ok = false;
    try {
        // The two flags make the parser refuse anything but whitespace after the value, and refuse
        // comments.
        ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        return std::unexpected(custom(e.what()));
    }
    if (ok) return builder.take();
    // A refusal by the builder does not go through parse_error(), so there is no position to add
    // to this message.
    if (!builder.semantic_error().empty()) return std::unexpected(custom(builder.semantic_error()));
    return std::unexpected(
        custom(syntax_message(builder.syntax_what()) + at_position(text, builder.syntax_position())));
}

std::string dump(const Value& value, bool pretty) {
    // Indent -1 means compact output. Invalid UTF-8 in a string is replaced rather than throwing,
    // so a value built from arbitrary bytes can still be written.
    return value.dump(pretty ? 2 : -1, ' ', false, Value::error_handler_t::replace);
}

std::string describe_value(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Value::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        // Kept apart from the signed case because values above the signed 64-bit maximum would not
        // fit there.
        case Value::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        // Uses the JSON form, so a whole number such as 1.0 keeps its decimal point and is not
        // mistaken for an integer.
        case Value::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case Value::value_t::string: return fmt::format("string {}", dump(v));
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        default: return "value";
    }
}

Error custom(std::string message) { return Error(ErrorKind::InvalidData, std::move(message)); }

// Reading the number 5 as a string gives "invalid type: integer `5`, expected a string".
Error invalid_type(const Value& value, std::string_view expected) {
    return custom(fmt::format("invalid type: {}, expected {}", describe_value(value), expected));
}

Error invalid_value(const Value& value, std::string_view expected) {
    return custom(fmt::format("invalid value: {}, expected {}", describe_value(value), expected));
}

Error invalid_length(std::size_t len, std::string_view expected) {
    return custom(fmt::format("invalid length {}, expected {}", len, expected));
}

Error missing_field(std::string_view key) { return custom(fmt::format("missing field `{}`", key)); }

// Three names a, b and c give "expected one of `a`, `b`, `c`"; one or two names get a shorter
// wording.
std::string one_of(const std::string_view* names, std::size_t count) {
    switch (count) {
        case 0: return "there are no variants";
        case 1: return fmt::format("expected `{}`", names[0]);
        case 2: return fmt::format("expected `{}` or `{}`", names[0], names[1]);
        default: {
            std::string out = "expected one of ";
            for (std::size_t i = 0; i < count; ++i) {
                if (i) out += ", ";
                out += fmt::format("`{}`", names[i]);
            }
            return out;
        }
    }
}

Error unknown_variant(std::string_view got, const std::string_view* names, std::size_t count) {
    return custom(fmt::format("unknown variant `{}`, {}", got, one_of(names, count)));
}

namespace detail {

namespace {

std::string record_name(std::string_view name) { return "struct " + std::string(name); }

// A failure in a lenient field does not fail the record: it goes to the reporter, if there is one,
// the member returns to its default, and success is returned. The reset pointer is set for each
// field whose flags include kLenient.
Result<void> read_field(void* out, const FieldReader& f, const Value& v) {
    auto r = f.read(f.member(out), v);
    if (r || !(f.flags & kLenient)) return r;
    if (f.reporter) f.reporter(v, r.error());
    f.reset(out);
    return {};
}

}  // namespace

// Fields are read in declared order and the first failure ends the read, leaving earlier members
// already set. A missing key that is not required keeps the value the record came with, and
// unknown keys are ignored.
Result<void> read_record(void* out, const Value& v, const RecordTable<FieldReader>& record) {
    const std::span<const FieldReader> fields(record.fields, record.count);
    if (v.is_object()) {
        for (const FieldReader& f : fields) {
            auto it = v.find(f.key);
            if (it == v.end()) {
                if (f.flags & kRequired) return std::unexpected(missing_field(f.key));
                continue;
            }
            if (auto r = read_field(out, f, *it); !r) return r;
        }
        return {};
    }
    if (v.is_array()) {
        const std::size_t n = fields.size();
        // The array form has no optional places: its length must equal the field count, whatever
        // the flags say. One element for a two-field record P gives "invalid length 1, expected
        // struct P with 2 elements".
        if (v.size() < n)
            return std::unexpected(
                invalid_length(v.size(), record_name(record.name) + " with " + std::to_string(n) + " elements"));
        if (v.size() > n) return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        for (std::size_t i = 0; i < n; ++i)
            if (auto r = read_field(out, fields[i], v[i]); !r) return r;
        return {};
    }
    return std::unexpected(invalid_type(v, record_name(record.name)));
}

Value write_record(const void* record, const RecordTable<FieldWriter>& table) {
    Value o = Value::object();
    for (const FieldWriter& f : std::span<const FieldWriter>(table.fields, table.count)) {
        const void* m = f.member(record);
        // Without a none function an empty optional is still written, as null.
        if (f.none && f.none(m)) continue;
        o[std::string(f.key)] = f.write(m);
    }
    return o;
}

// Skips no field, unlike write_record(): a record P with a = 1 and an empty optional b gives "P {
// a: 1, b: null }".
std::string debug_record(const void* record, const RecordTable<FieldWriter>& table) {
    std::string out(table.name);
    if (table.count == 0) return out;
    out += " {";
    bool first = true;
    for (const FieldWriter& f : std::span<const FieldWriter>(table.fields, table.count)) {
        out += fmt::format("{} {}: {}", first ? "" : ",", f.key, dump(f.write(f.member(record))));
        first = false;
    }
    return out + " }";
}

}  // namespace detail

}  // namespace lorv_core::base::json
