// The host records, their wire form and the interface's defaults.

#include <gtest/gtest.h>

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/host/host.hpp"

namespace json = lorv_core::base::json;
using namespace lorv_core::host;
using lorv_core::base::ErrorKind;
using lorv_core::base::Result;

// The join is plain text work. A separator is added unless the base is empty or already ends in
// one, and '/' counts as an ending even when the separator is a backslash, as "C:/dir/" shows.
// Nothing is resolved: ".." stays, and "/abs" is appended to "/a" instead of replacing it.
TEST(HostJoin, DefaultJoinTable) {
    struct Case {
        const char* base;
        const char* name;
        char sep;
        const char* want;
    } cases[] = {
        {"/a/b", "c", '/', "/a/b/c"},
        {"/a/b/", "c", '/', "/a/b/c"},
        {"", "c", '/', "c"},
        {"C:\\dir", "x", '\\', "C:\\dir\\x"},
        {"C:/dir/", "x", '\\', "C:/dir/x"},
        {"/a", "/abs", '/', "/a//abs"},
        {"/a", "..", '/', "/a/.."},
    };
    for (const auto& c : cases) EXPECT_EQ(default_join(c.base, c.name, c.sep), c.want) << c.base << " + " << c.name;
    // Bytes that are not UTF-8 in the base are replaced.
    EXPECT_EQ(default_join("/a\xff", "b", '/'), "/a\xef\xbf\xbd/b");
}

TEST(HostId, HashOfConnectionKeyIsNeverLocal) {
    // The ids are written out in full so that any change to the hash shows up here. Even an empty
    // key gives a value other than 0.
    EXPECT_EQ(HostId::from_connection_key("").value, 0xcbf29ce484222325ull);
    EXPECT_EQ(HostId::from_connection_key("a").value, 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(HostId{0}.debug(), "HostId(0)");
}

TEST(HostRecords, MetaJsonRoundTripAndShape) {
    // The fields are filled by position: is_dir, is_symlink, len, mtime, readonly. The negative
    // seconds must survive the round trip beside a nanosecond part that is kept as a separate
    // positive number.
    Meta m{false, true, 12, MTime{-2, 500000000}, true};
    auto text = json::to_string(m);
    // Comparing the whole text fixes the order of the keys and the lack of spaces as well as the
    // values.
    EXPECT_EQ(text,
              R"({"is_dir":false,"is_symlink":true,"len":12,"mtime":{"secs":-2,"nanos":500000000},"readonly":true})");
    EXPECT_EQ(json::from_str<Meta>(text).value(), m);
    // A missing time is written as null; its key is not left out.
    Meta none;
    EXPECT_EQ(json::to_string(none), R"({"is_dir":false,"is_symlink":false,"len":0,"mtime":null,"readonly":false})");

    auto bad = json::from_str<Meta>("[1]");
    // ASSERT stops the test here on an unexpected success, since error() may only be read from a
    // failed result.
    ASSERT_FALSE(bad);
    auto bad2 = json::from_str<Meta>("3");
    ASSERT_FALSE(bad2);
    EXPECT_NE(bad2.error().to_string().find("struct Meta"), std::string::npos);
    // Each record's parse error must name the record that was expected. The type is a template
    // argument and can't come from the table, so the name picks the call.
    for (auto [text, name] : {std::pair{"true", "struct Entry"}, std::pair{"true", "struct SearchHit"},
                              std::pair{"true", "struct Output"}, std::pair{"true", "struct MTime"}}) {
        std::string err;
        // The name is a plain character pointer, and == on two of those would compare addresses;
        // the string_view compares the text.
        if (std::string_view(name) == "struct Entry") err = json::from_str<Entry>(text).error().to_string();
        if (std::string_view(name) == "struct SearchHit") err = json::from_str<SearchHit>(text).error().to_string();
        if (std::string_view(name) == "struct Output") err = json::from_str<Output>(text).error().to_string();
        if (std::string_view(name) == "struct MTime") err = json::from_str<MTime>(text).error().to_string();
        EXPECT_NE(err.find(name), std::string::npos) << err;
    }
}

// The two records are close but not alike: an entry carries is_symlink and no path, a hit carries
// its path and no is_symlink.
TEST(HostRecords, EntryAndHitKeysInOrder) {
    EXPECT_EQ(json::to_string(Entry{"a", true, false, true}),
              R"({"name":"a","is_dir":true,"is_symlink":false,"ignored":true})");
    EXPECT_EQ(json::to_string(SearchHit{"a", "/x/a", false, false}),
              R"({"name":"a","path":"/x/a","is_dir":false,"ignored":false})");
}

TEST(HostRecords, OutputBytesTravelAsBase64) {
    // The explicit length 2 keeps the leading zero byte, at which a string built from a bare
    // literal would end. The bytes 00 ff become "AP8=", and an absent exit status becomes null.
    Output killed{std::nullopt, std::string("\x00\xff", 2), ""};
    auto text = json::to_string(killed);
    EXPECT_EQ(text, R"({"status":null,"stdout":"AP8=","stderr":""})");
    EXPECT_EQ(json::from_str<Output>(text).value(), killed);
    EXPECT_EQ(json::from_str<Output>(R"({"status":3,"stdout":"aGk=","stderr":""})").value(), (Output{3, "hi", ""}));
    // Padding missing, stray symbols, non-zero trailing bits, wrong type: refused.
    for (const char* bad : {R"({"status":0,"stdout":"aGk","stderr":""})", R"({"status":0,"stdout":"a!k=","stderr":""})",
                            R"({"status":0,"stdout":"aGl=","stderr":""})", R"({"status":0,"stdout":5,"stderr":""})",
                            R"({"status":0,"stderr":""})"})
        EXPECT_FALSE(json::from_str<Output>(bad)) << bad;
}

TEST(HostRecords, Base64Table) {
    // Lengths 0 to 4 go through every remainder of three: one byte left over takes two '=' signs,
    // two take one, and a full group takes none.
    for (auto [raw, enc] : {std::pair{"", ""}, std::pair{"f", "Zg=="}, std::pair{"fo", "Zm8="}, std::pair{"foo", "Zm9v"},
                            std::pair{"foob", "Zm9vYg=="}}) {
        EXPECT_EQ(lorv_core::base::base64::encode(raw), enc);
        EXPECT_EQ(lorv_core::base::base64::decode(enc).value(), raw);
    }
    EXPECT_FALSE(lorv_core::base::base64::decode("Zg="));
    // One byte fills 8 of the 12 bits that two symbols carry, and the other 4 must be zero. In
    // "Zg==" the g is 32, binary 100000; the h here is 33, binary 100001, and sets a spare bit.
    // Accepting it would give "f" a second spelling.
    EXPECT_FALSE(lorv_core::base::base64::decode("Zh=="));
    // A single symbol carries 6 bits, too few for one byte.
    EXPECT_FALSE(lorv_core::base::base64::decode("Z==="));
    EXPECT_FALSE(lorv_core::base::base64::decode("=Zg="));
}

TEST(HostRecords, TrimmedOutputIsLossyAndUnicodeTrimmed) {
    // The no-break space U+00A0 and the em space U+2003 are trimmed too, which a trim of ASCII
    // blanks would leave in place. The stray byte ff becomes U+FFFD, which is not white space and
    // so stays at the end.
    Output o{0, "\u00a0 hi\xff \n", "\t\u2003err\u2003"};
    EXPECT_EQ(o.stdout_trimmed(), "hi\xef\xbf\xbd");
    EXPECT_EQ(o.stderr_trimmed(), "err");
}

namespace {

// A host that answers only what it must: shows the interface's defaults.
class StatOnly final : public Host {
public:
    // Mutable because git() is const and still has to count.
    mutable int git_calls = 0;
    HostId id() const override { return HostId{9}; }
    char separator() const override { return '/'; }
    bool is_absolute(std::string_view p) const override { return p.starts_with('/'); }
    Result<std::vector<Entry>> read_dir(const std::string&, const std::optional<std::string>&) const override {
        return no();
    }
    // Two different failures are offered so that the default exists() can be tried on both a
    // missing path and a forbidden one.
    Result<Meta> stat(const std::string& p) const override {
        if (p == "/there") return Meta{};
        return lorv_core::base::fail(p == "/locked" ? ErrorKind::PermissionDenied : ErrorKind::NotFound, "no");
    }
    Result<std::string> read_file(const std::string&, std::uint64_t) const override { return no(); }
    Result<std::string> canonicalize(const std::string&) const override { return no(); }
    Result<std::vector<SearchHit>> search(const std::vector<std::string>&, std::string_view, std::size_t, std::size_t,
                                          bool) const override {
        return no();
    }
    Result<Meta> write_file(const std::string&, std::string_view) const override { return no(); }
    Result<void> create_file_new(const std::string&) const override { return no(); }
    Result<void> create_dir(const std::string&, bool) const override { return no(); }
    Result<void> rename(const std::string&, const std::string&) const override { return no(); }
    Result<void> remove(const std::string&, bool) const override { return no(); }
    Result<std::optional<std::string>> repo_root(const std::string&) const override { return no(); }
    Result<Output> git(const std::string&, const std::vector<std::string>& args) const override {
        ++git_calls;
        // Echoes the first argument and adds a second line with no newline at its end, so a test
        // can see which arguments arrived and how the last line is cut. The status of 1 shows that
        // a failing command is still a value and not an error.
        return Output{1, args.empty() ? "" : args[0] + "\nsecond", "e"};
    }
    Result<lorv_core::config::shells::ShellInventory> shells() const override { return no(); }
    Result<WatchSub> watch(const std::vector<std::string>&) const override { return no(); }

private:
    // The bare std::unexpected converts to a Result of any value type, so one helper serves
    // methods with different return types.
    static std::unexpected<lorv_core::base::Error> no() { return lorv_core::base::fail(ErrorKind::Unsupported, "no"); }
};

}  // namespace

TEST(HostDefaults, ExistsGitAndLinkDefaults) {
    StatOnly h;
    EXPECT_TRUE(h.exists("/there"));
    EXPECT_FALSE(h.exists("/missing"));
    // Any failure of stat makes exists() false, even when permission was denied and the path may
    // well be there.
    EXPECT_FALSE(h.exists("/locked"));
    // The default passes the call on to git() and takes no notice of the deadline: zero
    // milliseconds still give the full output.
    EXPECT_EQ(h.git_with_deadline("/", {"x"}, std::chrono::milliseconds(0)).value(), (Output{1, "x\nsecond", "e"}));
    std::vector<std::string> lines;
    // The default cuts the finished output of git() into lines. "first\nsecond" gives two calls
    // without newlines, the unterminated last line included, and the exit status comes back as the
    // value.
    auto code = h.git_lines("/", {"first"}, [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(code.value(), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    // The defaults describe a host with no link to lose: connected, with no round-trip time and no
    // source of pane processes.
    EXPECT_TRUE(h.is_connected());
    EXPECT_FALSE(h.link_rtt());
    EXPECT_EQ(h.pane_procs(1), nullptr);
    EXPECT_EQ(h.join("/a", "b"), "/a/b");
}

TEST(HostQueue, ClosingIsSeenByBothSides) {
    auto q = std::make_shared<Queue<PathBatch>>();
    EXPECT_TRUE(q->send({"a"}));
    // Closing refuses new batches but keeps those already queued: "a" is still delivered, and only
    // then does recv() report the end with nullopt instead of waiting.
    q->close();
    EXPECT_FALSE(q->send({"b"}));
    EXPECT_EQ(q->recv(), (PathBatch{"a"}));
    EXPECT_EQ(q->recv(), std::nullopt);
    auto q2 = std::make_shared<Queue<PathBatch>>();
    { BatchReceiver r(q2); }
    // The receiver closed the queue when its scope ended, which is how a sender learns that nobody
    // reads any more.
    EXPECT_FALSE(q2->send({"late"}));
}
