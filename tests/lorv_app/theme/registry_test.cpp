// The theme registry: file order, skipped and rejected files, unique ids,
// and lookups that always find a theme.

#include "lorv_app/theme/registry.hpp"

#include <gtest/gtest.h>

#include "lorv_ui/test_platform.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace lorv_app::theme {
namespace {

using lorv_testing::TempDir;
using lorv_testing::write_file;

// A complete theme without a name line, so tests that use it alone get their names from the file
// name.
const std::string kBody =
    "background: '202020'\nforeground: 'eeeeee'\naccent: '#3366ff'\n"
    "ansi:\n"
    "  normal: ['000000', '110000', '001100', '111100', '000011', '110011', '001111', 'cccccc']\n"
    "  bright: ['222222', 'ff0000', '00ff00', 'ffff00', '0000ff', 'ff00ff', '00ffff', 'ffffff']\n";

// A colour preset with the sixteen ANSI colours, a background and a foreground, but no cursor
// entry. Components are written as real because the preset reader does not count integer ones.
std::string preset() {
    auto c = [](const std::string& key) {
        return "<key>" + key +
               "</key><dict><key>Red Component</key><real>0.5</real><key>Green Component</key><real>0.5</real>"
               "<key>Blue Component</key><real>0.5</real></dict>";
    };
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < 16; ++i) s += c("Ansi " + std::to_string(i) + " Color");
    return s + c("Background Color") + c("Foreground Color") + "</dict></plist>";
}

// Member order matters: env reads dir.path() while it is built, and app takes platform, so dir and
// platform must be declared first. Destruction runs in reverse, so app goes before the platform it
// was given.
class Registry : public ::testing::Test {
protected:
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const Theme& t : all(app)) out.push_back(t.id);
        return out;
    }
    TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
};

TEST_F(Registry, BuiltInsOnlyWithoutADirectory) {
    // all() already answers with the built-ins when load_registry has not run, so a lookup has
    // something to return at any time.
    EXPECT_EQ(all(app).size(), 13u);  // before any registry
    load_registry(app);
    auto list = all(app);
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list.front().id, "light");
    EXPECT_EQ(list[4].id, "dark");
    EXPECT_TRUE(list[4].dark);
    EXPECT_FALSE(list[0].dark);
    // Loading stores RejectedThemes even when there is no themes directory, which is why the
    // pointer is used without a check.
    EXPECT_TRUE(app.try_global<RejectedThemes>()->list.empty());
}

TEST_F(Registry, FileOrderAndSkippedFiles) {
    std::filesystem::create_directory(dir / "themes");
    write_file(dir / "themes" / "b.yaml", kBody);
    write_file(dir / "themes" / "A.yml", kBody);
    write_file(dir / "themes" / "c.itermcolors", preset());
    // A file with another extension is passed over silently: it appears neither among the themes
    // nor in the rejected list.
    write_file(dir / "themes" / "notes.txt", "hello");
    write_file(dir / "themes" / "broken.yaml", "background: '000000'\n");
    load_registry(app);
    auto list = ids();
    // 13 built-ins plus A.yml, b.yaml and c.itermcolors make 16. Files follow the built-ins, both
    // formats sorted together.
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(list.begin() + 13, list.end()), (std::vector<std::string>{"A", "b", "c"}));
    const auto& rejected = app.try_global<RejectedThemes>()->list;
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0], (RejectedTheme{"broken.yaml", "missing field `foreground`"}));
}

TEST_F(Registry, IdsAreMadeUnique) {
    std::filesystem::create_directory(dir / "themes");
    write_file(dir / "themes" / "foo.yaml", kBody);
    write_file(dir / "themes" / "foo.yml", kBody);
    write_file(dir / "themes" / "Foo.yaml", kBody);
    // The id comes from the file name, not from the name line, so this theme collides with the
    // built-in light although it is called Mine.
    write_file(dir / "themes" / "light.yaml", "name: Mine\n" + kBody);
    load_registry(app);
    auto list = all(app);
    std::vector<std::pair<std::string, std::string>> user;
    for (std::size_t i = 13; i < list.size(); ++i) user.emplace_back(list[i].id, list[i].name);
    // "foo.yaml" < "foo.yml" < "light.yaml" by lower-cased path; "Foo.yaml"
    // and "foo.yaml" share a key and keep the listing order.
    ASSERT_EQ(user.size(), 4u);
    // Searched for rather than indexed, because which of foo.yaml and Foo.yaml is listed first is
    // up to the file system. Sorting puts foo.yml after both, so it is the one that becomes foo-2.
    EXPECT_NE(std::find(user.begin(), user.end(), std::pair<std::string, std::string>{"foo-2", "Foo (2)"}), user.end());
    // Ids are compared with their case, so Foo and foo both stand unnumbered, even though both
    // themes end up named Foo.
    EXPECT_NE(std::find(user.begin(), user.end(), std::pair<std::string, std::string>{"Foo", "Foo"}), user.end());
    EXPECT_NE(std::find(user.begin(), user.end(), std::pair<std::string, std::string>{"light-2", "Mine (2)"}), user.end());
    // The built-in comes first and keeps its id; having no path shows that the user's file did not
    // replace it.
    EXPECT_EQ(by_id(app, "light").path, std::nullopt);
    EXPECT_EQ(by_id(app, "light-2").name, "Mine (2)");
}

TEST_F(Registry, LookupFallsBackToLight) {
    EXPECT_EQ(by_id(app, "nord").id, "nord");
    EXPECT_EQ(by_id(app, "no-such-theme").id, "light");
    EXPECT_EQ(by_id(app, "Nord").id, "light");  // ids are case-sensitive
}

TEST(Dedupe, KeepsTakingNumbers) {
    std::vector<Theme> list(3);
    for (Theme& t : list) t.id = "x", t.name = "X";
    list[1].id = "x-2";
    auto out = dedupe(list);
    EXPECT_EQ(out[0].id, "x");
    EXPECT_EQ(out[1].id, "x-2");
    // The third x finds both x and x-2 taken and goes on to x-3. Its name takes the same number as
    // its id.
    EXPECT_EQ(out[2].id, "x-3");
    EXPECT_EQ(out[2].name, "X (3)");
}

}  // namespace
}  // namespace lorv_app::theme
