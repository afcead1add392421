#include "lorv_core/config/shells.hpp"

#include <gtest/gtest.h>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace shells = lorv_core::config::shells;
namespace config = lorv_core::config;
namespace json = lorv_core::base::json;
namespace fs = std::filesystem;
using lorv_testing::LogCapture;
using lorv_testing::ScopedEnv;
using lorv_testing::TempDir;
using lorv_testing::write_file;
using shells::DetectedShell;

namespace {

}  // namespace

// A directory of fake shell programs (plain files: nothing here runs them).
struct ShellFiles : ::testing::Test {
    TempDir tmp;

    std::string file(const std::string& rel) {
        fs::path p = tmp / rel;
        fs::create_directories(p.parent_path());
        write_file(p, "#!/bin/sh\n");
        return p.string();
    }
    std::string dir(const std::string& rel) {
        fs::create_directories(tmp / rel);
        return (tmp / rel).string();
    }
};

namespace {

DetectedShell detected(const std::string& program) {
    std::string name = shells::basename(program);
    return DetectedShell{name, program, {}, true, false};
}

std::vector<std::string> labels(const shells::ShellInventory& inv) {
    std::vector<std::string> out;
    for (const auto& s : inv.shells) out.push_back(s.label);
    return out;
}

}  // namespace

TEST(Shells, Basename) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/zsh", "zsh"},
        {"zsh", "zsh"},
        {"/usr/bin/zsh/", "zsh"},
        {"bin//fish", "fish"},
        {"a/.", "a"},
        {"/", "/"},
        {"", ""},
        {".", "."},
        {"./", "./"},
        {"..", ".."},
        {"a/..", "a/.."},
        {"/x/\xff", "\xEF\xBF\xBD"},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(shells::basename(path), want) << path;
}

TEST(Shells, PathComponents) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"sh", 1},
        {"sh/", 1},
        {"/", 1},
        {"/bin/sh", 3},
        {"./sh", 2},
        {"a/./b", 2},
        {"/./a", 2},
        {"", 0},
        {"//a", 2},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(shells::path_components(path).size(), want) << path;
}

TEST(Shells, DefaultShellName) {
    EXPECT_EQ(shells::default_shell_name("/usr/local/bin/fish"), "fish");
    EXPECT_EQ(shells::default_shell_name(" /bin/zsh"), "zsh");
    EXPECT_EQ(shells::default_shell_name("/"), "/");
    const std::string login = shells::basename(shells::login_shell());
    EXPECT_EQ(shells::default_shell_name(std::nullopt), login);
    EXPECT_EQ(shells::default_shell_name(" \t"), login);
    EXPECT_FALSE(login.empty());
}

TEST(Shells, LoginShellFallsBackToShellVariable) {
    // Whatever the password database says, the answer is never blank.
    ScopedEnv shell("SHELL", "  ");
    std::string login = shells::login_shell();
    EXPECT_FALSE(login.empty());
    EXPECT_EQ(login, std::string(lorv_core::base::text::trim(login)));
}

TEST(Shells, PathCandidatesNamesFirstAbsoluteDirectoriesOnly) {
    {
        ScopedEnv path("PATH", "/a:rel::/b/");
        auto c = shells::path_shell_candidates();
        ASSERT_EQ(c.size(), 24u);
        EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
                  (std::vector<std::string>{"/a/bash", "/b//bash", "/a/zsh", "/b//zsh"}));
        EXPECT_EQ(c.back(), "/b//csh");
    }
    ScopedEnv unset("PATH", nullptr);
    EXPECT_TRUE(shells::path_shell_candidates().empty());
}

TEST_F(ShellFiles, EtcShells) {
    write_file(tmp / "shells", "# /etc/shells\n/bin/sh\n\n  /usr/bin/zsh \t\n   # also a comment\n/bin/fish");
    EXPECT_EQ(shells::parse_etc_shells(tmp / "shells"), (std::vector<std::string>{"/bin/sh", "/usr/bin/zsh", "/bin/fish"}));
    EXPECT_TRUE(shells::parse_etc_shells(tmp / "missing").empty());
    write_file(tmp / "bad", "/bin/sh\n/bin/\xff\n");
    EXPECT_TRUE(shells::parse_etc_shells(tmp / "bad").empty());
}

TEST_F(ShellFiles, DetectionKeepsFirstRegularFileOfEachName) {
    std::string zsh_a = file("a/zsh");
    std::string zsh_b = file("b/zsh");
    std::string nu = file("a/NU");
    dir("a/fish");  // a directory is not a shell
    std::string link = (fs::path(dir("c")) / "bash").string();
    fs::create_symlink(zsh_b, link);
    auto got = shells::shells_from_candidates(
        {"sh-not-here", zsh_a, (tmp / "missing/bash").string(), (tmp / "a/fish").string(), zsh_b, nu, link});
    EXPECT_EQ(got, (std::vector<DetectedShell>{{"zsh", zsh_a, {}, true, false},
                                               {"Nushell", nu, {}, true, false},
                                               {"bash", link, {}, true, false}}));

    auto everything = shells::detect_shells();
    ASSERT_FALSE(everything.empty());
    for (const auto& s : everything) {
        EXPECT_TRUE(s.args_are_lorv_defaults);
        EXPECT_FALSE(s.user_authored);
        EXPECT_TRUE(s.args.empty());
    }
}

TEST_F(ShellFiles, UsableShellPrograms) {
    std::string mine = file("bin/myshell");
    std::string folder = dir("bin/folder");
    file("bin/fish");
    ScopedEnv path("PATH", (tmp / "bin").c_str());
    // A known shell's name counts only where PATH has it.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"  \t", false},
        {"CD", false},
        {":", false},
        {"[", false},
        {"exec", false},
        {"POWERSHELL.EXE", false},
        {"sh", false},
        {" fish ", true},
        {mine, true},
        {" " + mine, true},
        {folder, false},
        {(tmp / "bin/none").string(), false},
        {"./no-such-shell", false},
        {"myshell", true},
        {"folder", false},
        {"no-such-shell", false},
    };
    for (const auto& [program, want] : cases) EXPECT_EQ(config::shell_program_is_usable(program), want) << program;

    ScopedEnv unset("PATH", nullptr);
    EXPECT_FALSE(config::shell_program_is_usable("myshell"));
    EXPECT_FALSE(config::shell_program_is_usable("zsh"));
}

TEST_F(ShellFiles, InventoryMatchesTheDefaultProgram) {
    std::string zsh = file("bin/zsh");
    std::string fish = file("bin/fish");
    std::string other_fish = file("opt/fish");
    fs::create_symlink(zsh, tmp / "link-zsh");
    const std::vector<DetectedShell> found{detected(zsh), detected(fish)};

    struct Case {
        const char* name;
        std::optional<config::ShellConfig> shell;
        std::string login;
        std::vector<std::string> labels;
        std::string default_name;
        std::optional<DetectedShell> first;
        bool bare_zsh = false;  // the detected zsh entry names a bare program
    };
    const Case cases[] = {
        {"login shell detected", std::nullopt, zsh, {"zsh", "fish"}, "zsh", detected(zsh)},
        {"login shell not detected", std::nullopt, "/usr/bin/tcsh", {"zsh", "fish"}, "tcsh", std::nullopt},
        {"bare configured name matches by base name", config::ShellConfig{"zsh", {"-l"}}, fish, {"zsh", "fish"}, "zsh", DetectedShell{"zsh", "zsh", {"-l"}, false, false}},
        {"configured path matches through links", config::ShellConfig{(tmp / "link-zsh").string(), {}}, fish, {"zsh", "fish"}, "zsh", DetectedShell{"zsh", (tmp / "link-zsh").string(), {}, false, false}},
        {"configured fish elsewhere is inserted", config::ShellConfig{other_fish, {"-i"}}, zsh, {"fish (Configured)", "zsh", "fish"}, "fish (Configured)", DetectedShell{"fish (Configured)", other_fish, {"-i"}, false, false}},
        {"configured path never matches a bare entry", config::ShellConfig{zsh, {}}, fish, {"zsh (Configured)", "zsh", "fish"}, "zsh (Configured)", std::nullopt, true},
        {"blank configured program is no configured shell", config::ShellConfig{"  ", {}}, fish, {"zsh", "fish"}, "fish", std::nullopt},
    };
    for (const auto& c : cases) {
        config::Config cfg;
        cfg.shell = c.shell;
        std::vector<DetectedShell> input = found;
        if (c.bare_zsh) input[0].program = "zsh";
        auto inv = shells::inventory_from(cfg, input, c.login);
        EXPECT_EQ(labels(inv), c.labels) << c.name;
        EXPECT_EQ(inv.default_name, c.default_name) << c.name;
        if (c.first) {
            EXPECT_EQ(inv.shells.front(), *c.first) << c.name;
        }
    }
}

TEST_F(ShellFiles, InventoryAppendsCustomShells) {
    std::string zsh = file("bin/zsh");
    config::Config cfg;
    cfg.custom_shells = {
        {"zsh", "zsh", {"-f"}},
        {"", "  /opt/py/bin/python3 ", {"-q"}},
        {"zsh", "/bin/zsh", {}},
        {"nothing", "  ", {}},
        {" Py ", "python3", {}},
    };
    LogCapture log;
    auto inv = shells::inventory_from(cfg, {detected(zsh)}, zsh);
    EXPECT_EQ(labels(inv), (std::vector<std::string>{"zsh", "zsh (Custom)", "python3", "zsh (Custom) (Custom)", "Py"}));
    EXPECT_EQ(inv.default_name, "zsh");
    EXPECT_EQ(inv.shells[2], (DetectedShell{"python3", "/opt/py/bin/python3", {"-q"}, false, true}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"lorv_core::config | custom_shells[3] has no program; skipping it"});
}

TEST_F(ShellFiles, InventoryReadsTheConfigurationAfresh) {
    ScopedEnv dir("LORV_CONFIG_DIR", tmp.path().c_str());
    write_file(tmp / "config.json", R"({"shell": {"program": "bash", "args": ["--norc"]},
        "custom_shells": [{"label": "Mine", "program": "sh"}]})");
    auto inv = shells::inventory();
    EXPECT_EQ(inv.default_name.rfind("bash", 0), 0u);
    ASSERT_FALSE(inv.shells.empty());
    EXPECT_EQ(inv.shells.back(), (DetectedShell{"Mine", "sh", {}, false, true}));
    bool has_configured = false;
    for (const auto& s : inv.shells)
        if (s.label == inv.default_name) has_configured = s.program == "bash" && s.args == std::vector<std::string>{"--norc"};
    EXPECT_TRUE(has_configured);

    write_file(tmp / "config.json", "{}");
    EXPECT_EQ(shells::inventory().default_name, shells::default_shell_name(std::nullopt));
}

TEST(Shells, JsonForms) {
    shells::ShellInventory inv{{{"zsh", "/bin/zsh", {"-l"}, false, true}}, "zsh"};
    std::string text = json::to_string(inv);
    EXPECT_EQ(text, R"({"shells":[{"label":"zsh","program":"/bin/zsh","args":["-l"],"args_are_lorv_defaults":false,)"
                    R"("user_authored":true}],"default_name":"zsh"})");
    EXPECT_EQ(json::from_str<shells::ShellInventory>(text), inv);

    auto no_flags = json::from_str<DetectedShell>(R"({"label":"a","program":"b","args":[]})");
    ASSERT_TRUE(no_flags);
    EXPECT_FALSE(no_flags->args_are_lorv_defaults);
    EXPECT_FALSE(no_flags->user_authored);

    const char* refused[] = {R"({"program":"b","args":[]})", R"({"label":"a","program":"b"})"};
    for (const char* t : refused) EXPECT_FALSE(json::from_str<DetectedShell>(t)) << t;
    EXPECT_FALSE(json::from_str<shells::ShellInventory>(R"({"shells":[]})"));
}
