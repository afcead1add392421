/*
 * Checks the JSON layer from raw text to typed records and back. Sample types are described to the
 * library by template specialisations that name their fields, tags and enum values; reading and
 * writing are then driven by those descriptions alone. The tests go from parsing, through records,
 * tagged variants and maps, to the form of floats. Most refusals are compared by their whole
 * message, so the wording and the positions in it are part of what is held fixed.
 */
#include "lorv_core/base/json.hpp"

#include <gtest/gtest.h>

#include <map>

namespace json = lorv_core::base::json;
using lorv_core::base::ErrorKind;

namespace {

enum class Mood { Calm,
                  Busy };

struct Spec {
    std::string program;
    std::vector<std::string> args;
    bool defaults = false;
    std::optional<std::uint16_t> port;
    Mood mood = Mood::Calm;
    std::optional<std::string> note;
};

void count_lenient(const json::Value&, const lorv_core::base::Error&);
// Global because the report hook is a plain function without captures. A test that counts must
// reset it first.
int g_lenient_reports = 0;
void count_lenient(const json::Value&, const lorv_core::base::Error&) { ++g_lenient_reports; }

struct Tolerant {
    // Busy is deliberately not the zero value of Mood, so falling back to the member's initialiser
    // can be told from falling back to a value-initialised enum, which would be Calm.
    Mood mood = Mood::Busy;
    std::vector<Mood> moods;
};

struct Ping {};
struct Resize {
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
};
struct Text {
    std::string value;
};
using Message = std::variant<Ping, Resize, Text>;

}  // namespace

// Explicit specialisations must be declared before the first use that would instantiate the
// primary template, so all of them stand ahead of the tests. The name appears in type refusals
// ("expected enum Mood"), and the order of the values is the order in "expected `calm` or `busy`".
template <>
struct json::EnumNames<Mood> {
    static constexpr std::string_view name = "Mood";
    static constexpr std::array<std::pair<Mood, std::string_view>, 2> values{{{Mood::Calm, "calm"}, {Mood::Busy, "busy"}}};
};

template <>
struct json::Describe<Spec> {
    static constexpr std::string_view name = "Spec";
    // The order here is the order in which the keys are written. Only `program` must be present
    // when reading; the other members keep their initialisers when their key is missing.
    static constexpr auto fields = std::make_tuple(
        json::field("program", &Spec::program).required(), json::field("args", &Spec::args),
        json::field("defaults", &Spec::defaults), json::field("port", &Spec::port), json::field("mood", &Spec::mood),
        json::field("note", &Spec::note).skip_if_none());
};

template <>
struct json::Describe<Tolerant> {
    static constexpr std::string_view name = "Tolerant";
    // A value that does not convert is reported to the hook and the member keeps its default, so
    // the record as a whole still reads.
    static constexpr auto fields = std::make_tuple(json::field("mood", &Tolerant::mood).lenient(count_lenient),
                                                   json::field("moods", &Tolerant::moods).lenient(count_lenient));
};

template <>
struct json::Describe<Ping> {
    static constexpr std::string_view tag = "ping";
    // Without fields the alternative is written as its bare tag, "ping", and not as an object.
    static constexpr auto fields = std::make_tuple();
};
template <>
struct json::Describe<Resize> {
    static constexpr std::string_view name = "Resize";
    static constexpr std::string_view tag = "resize";
    static constexpr auto fields =
        std::make_tuple(json::field("rows", &Resize::rows).required(), json::field("cols", &Resize::cols).required());
};
template <>
struct json::Describe<Text> {
    static constexpr std::string_view tag = "text";
    // The single field stands directly under the tag: {"text":"hi"} and not
    // {"text":{"value":"hi"}}.
    static constexpr bool newtype = true;
    static constexpr auto fields = std::make_tuple(json::field("value", &Text::value));
};
template <>
struct json::Describe<Message> {
    // The variant needs only a name for its messages; the tags come from the descriptions of its
    // alternatives.
    static constexpr std::string_view name = "Message";
};

TEST(JsonParse, AcceptsDocumentsAndSkipsBomOnlyWhenAsked) {
    auto v = json::parse(R"( {"a": [1, -2, 3.5, "x", null, true]} )");
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ((*v)["a"].size(), 6u);

    std::string bom = "\xEF\xBB\xBF{}";
    EXPECT_FALSE(json::parse(bom));
    EXPECT_TRUE(json::parse(bom, {.skip_bom = true}));
}

TEST(JsonParse, RefusalsCarryTheReadersMessage) {
    struct Case {
        std::string input;
        std::string message;
    } cases[] = {
        {R"({"a":1,"a":2})", "duplicate field `a`"},
        {R"({"o":{"k":1,"k":1}})", "duplicate field `k`"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[1,\n2]\n\n]", "trailing characters at line 4 column 1"},
        {"[1, 2", "EOF while parsing a value at line 1 column 5"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto r = json::parse(c.input);
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
        EXPECT_EQ(r.error().to_string(), c.message) << c.input;
    }
}

TEST(JsonParse, DuplicateKeysInLargeObjectsAreFound) {
    std::string doc = "{";
    // The trailing comma of the last round joins the repeated key to the list, so `k42` is both
    // the 43rd and the last of 101 members.
    for (int i = 0; i < 100; ++i) doc += "\"k" + std::to_string(i) + "\":1,";
    doc += "\"k42\":2}";
    auto r = json::parse(doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "duplicate field `k42`");
}

TEST(JsonParse, NestingIsLimited) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit lies exactly between these two: 127 open arrays pass, 128 do not. The far deeper
    // input below must end in a refusal too, not in an exhausted stack.
    EXPECT_TRUE(json::parse(nested(127)));
    auto r = json::parse(nested(128));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "recursion limit exceeded");
    EXPECT_FALSE(json::parse(nested(100000)));
}

TEST(JsonWrite, KeepsOrderAndFormats) {
    // `note` is empty and marked skip_if_none, so its key is missing from the output instead of
    // being written as null.
    Spec s{.program = "/bin/zsh", .args = {"-l"}, .defaults = true, .port = 22, .mood = Mood::Busy, .note = {}};
    EXPECT_EQ(json::to_string(s),
              R"({"program":"/bin/zsh","args":["-l"],"defaults":true,"port":22,"mood":"busy"})");
    EXPECT_EQ(json::to_string(Resize{2, 3}, true), "{\n  \"rows\": 2,\n  \"cols\": 3\n}");
    EXPECT_EQ(json::dump(json::Value(0.1)), "0.1");
    EXPECT_EQ(json::dump(json::Value(1e300)), "1e+300");
}

TEST(JsonRecord, ReadsWithDefaultsAndSkipsUnknownKeys) {
    // A null for the optional `port` reads as no value. The same null for the plain bool
    // `defaults` is refused in the next test.
    auto s = json::from_str<Spec>(R"({"extra":{"deep":[1]},"program":"sh","port":null})");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->program, "sh");
    EXPECT_TRUE(s->args.empty());
    EXPECT_FALSE(s->port);
    EXPECT_EQ(s->mood, Mood::Calm);

    // A record is also read from an array, its elements taken in the order of the described
    // fields.
    auto arr = json::from_str<Resize>("[4, 5]");
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->rows, 4);
    EXPECT_EQ(arr->cols, 5);
}

TEST(JsonRecord, ConversionRefusals) {
    struct Case {
        std::string input;
        std::string message;
    } cases[] = {
        {R"({"args":[]})", "missing field `program`"},
        {R"({"program":1})", "invalid type: integer `1`, expected a string"},
        {R"({"program":"x","args":"no"})", "invalid type: string \"no\", expected a sequence"},
        {R"({"program":"x","defaults":null})", "invalid type: null, expected a boolean"},
        {R"({"program":"x","port":70000})", "invalid value: integer `70000`, expected u16"},
        {R"({"program":"x","port":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"program":"x","port":1.5})", "invalid type: floating point `1.5`, expected u16"},
        {R"({"program":"x","mood":"sad"})", "unknown variant `sad`, expected `calm` or `busy`"},
        {R"({"program":"x","mood":3})", "invalid type: integer `3`, expected enum Mood"},
        {R"("spec")", "invalid type: string \"spec\", expected struct Spec"},
        {"[1]", "invalid length 1, expected struct Resize with 2 elements"},
        {"[1,2,3]", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        lorv_core::base::Result<void> r;
        // Array inputs are read as Resize, whose two required fields make both a short and a long
        // array fail; everything else is read as Spec. `r` starts as success and takes over only
        // an error, so an input that is wrongly accepted fails the assertion below.
        if (c.input.starts_with("[")) {
            auto x = json::from_str<Resize>(c.input);
            if (!x) r = std::unexpected(x.error());
        } else {
            auto x = json::from_str<Spec>(c.input);
            if (!x) r = std::unexpected(x.error());
        }
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error().to_string(), c.message) << c.input;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
    }
}

TEST(JsonRecord, LenientFieldsFallBackToTheirDefault) {
    g_lenient_reports = 0;
    // One bad element discards the whole list, the valid "calm" included. The hook hears once for
    // each field, hence two reports.
    auto t = json::from_str<Tolerant>(R"({"mood":"sad","moods":["calm",2]})");
    ASSERT_TRUE(t) << t.error().to_string();
    EXPECT_EQ(t->mood, Mood::Busy);
    EXPECT_TRUE(t->moods.empty());
    EXPECT_EQ(g_lenient_reports, 2);
    // A syntax error is never tolerated.
    EXPECT_FALSE(json::from_str<Tolerant>(R"({"mood":"sad)"));
}

TEST(JsonVariant, ExternallyTaggedRoundTrip) {
    const Message cases[] = {Ping{}, Resize{24, 80}, Text{"hi"}};
    const char* wire[] = {R"("ping")", R"({"resize":{"rows":24,"cols":80}})", R"({"text":"hi"})"};
    // The sample structs have no equality operator, so the value read back is compared by its
    // alternative and by being written again.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(json::to_string(cases[i]), wire[i]);
        auto back = json::from_str<Message>(wire[i]);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(back->index(), cases[i].index());
        EXPECT_EQ(json::to_string(*back), wire[i]);
    }
    EXPECT_EQ(json::tag_of(Message{Resize{}}), "resize");
}

TEST(JsonVariant, Refusals) {
    struct Case {
        std::string input;
        std::string message;
    } cases[] = {
        {R"("pong")", "unknown variant `pong`, expected one of `ping`, `resize`, `text`"},
        {R"({"resize":{"rows":1}})", "missing field `cols`"},
        {R"({"ping":null,"text":"x"})", "invalid length 2, expected map with a single key"},
        {R"("resize")", "invalid type: unit variant, expected struct variant"},
        {"7", "invalid type: integer `7`, expected enum Message"},
    };
    // A bare string can only stand for an alternative without fields, so "resize" is a known tag
    // in the wrong form, while "pong" is no tag at all.
    for (const auto& c : cases) {
        auto r = json::from_str<Message>(c.input);
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error().to_string(), c.message) << c.input;
    }
}

TEST(JsonMap, IntegerKeysAreDecimalText) {
    std::map<std::uint64_t, std::string> m{{7, "a"}, {12, "b"}};
    // The map orders its keys as numbers, so 7 comes before 12; ordered as text, "12" would come
    // first.
    EXPECT_EQ(json::to_string(m), R"({"7":"a","12":"b"})");
    auto back = json::from_str<std::map<std::uint64_t, std::string>>(R"({"7":"a","12":"b"})");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    auto bad = json::from_str<std::map<std::uint64_t, std::string>>(R"({"x":"a"})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "invalid type: string \"x\", expected u64");
}

TEST(Json, FloatsAreWrittenInTheirOwnShortestForm) {
    // Widened to double, 0.3f is 0.30000001192092896. The digits must therefore be chosen at float
    // precision, where "0.3" is already enough to read the same value back.
    EXPECT_EQ(json::to_string(0.3f), "0.3");
    EXPECT_EQ(json::to_string(0.05f), "0.05");
    EXPECT_EQ(*json::from_str<float>(json::to_string(0.1f + 0.2f)), 0.1f + 0.2f);
    EXPECT_EQ(json::to_string(0.3), "0.3");
}
