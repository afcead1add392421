#include "lorv_core/config/logfile.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace logfile = lorv_core::config::logfile;
using lorv_core::base::log::Level;
using lorv_testing::read_file;
using lorv_testing::ScopedEnv;

namespace {

TEST(LogFile, LevelTexts) {
    struct Case {
        const char* text;
        std::optional<Level> level;
    };
    const Case cases[] = {
        {" Warning ", Level::Warn},
        {"WARN", Level::Warn},
        {"error", Level::Error},
        {"\tInfo\n", Level::Info},
        {"DEBUG", Level::Debug},
        {"trace", Level::Trace},
        {"", std::nullopt},
        {"off", std::nullopt},
        {"lorv_core=debug", std::nullopt},
        {"warnings", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(logfile::parse_level(c.text), c.level) << c.text;
}

TEST(LogFile, LevelFromEnvironment) {
    {
        ScopedEnv a("LORV_LOG", "");
        ScopedEnv b("SPDLOG_LEVEL", "debug");
        EXPECT_EQ(logfile::level_from_env(), std::nullopt);
    }
    {
        ScopedEnv a("LORV_LOG", nullptr);
        ScopedEnv b("SPDLOG_LEVEL", "info");
        EXPECT_EQ(logfile::level_from_env(), Level::Info);
    }
    {
        ScopedEnv a("LORV_LOG", "\xFF");
        ScopedEnv b("SPDLOG_LEVEL", "trace");
        EXPECT_EQ(logfile::level_from_env(), Level::Trace);
    }
    {
        ScopedEnv a("LORV_LOG", "error");
        ScopedEnv b("SPDLOG_LEVEL", "trace");
        EXPECT_EQ(logfile::level_from_env(), Level::Error);
    }
}

TEST(LogFile, LineFormat) {
    EXPECT_EQ(logfile::format_line(86400 * 20000, 5'000'000, Level::Warn, "gui", "lorv_core::core::config", "a\nb"),
              "00:00:00.005 WARN  gui [lorv_core::core::config] a\nb\n");
    EXPECT_EQ(logfile::format_line(86400 + 3600 * 13 + 60 * 4 + 9, 999'999'999, Level::Error, "daemon", "t", "m"),
              "13:04:09.999 ERROR daemon [t] m\n");
    EXPECT_EQ(logfile::format_line(-5, 0, Level::Trace, "gui", "t", "m"), "00:00:00.000 TRACE gui [t] m\n");
}

TEST(LogFile, LinesAppendUntilTheFileOutgrowsItsLimit) {
    lorv_testing::TempDir dir;
    auto path = dir / "lorv.log";
    logfile::FileLogger logger(path, "gui");
    logger.log(Level::Info, "t", "first");
    logger.log(Level::Debug, "t", "second");
    auto text = read_file(path);
    EXPECT_NE(text.find(" INFO  gui [t] first\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" DEBUG gui [t] second\n")) << text;

    std::filesystem::resize_file(path, logfile::kMaxLogBytes);
    logger.log(Level::Warn, "t", "kept");
    EXPECT_GT(std::filesystem::file_size(path), logfile::kMaxLogBytes);
    logger.log(Level::Warn, "t", "alone");
    text = read_file(path);
    EXPECT_TRUE(text.ends_with(" WARN  gui [t] alone\n"));
    EXPECT_EQ(text.size(), std::string("00:00:00.000 WARN  gui [t] alone\n").size());

    std::filesystem::remove(path);
    logger.log(Level::Error, "t", "recreated");
    EXPECT_TRUE(std::filesystem::exists(path));
}

// install() acts once per process, so each case runs in a child process.
TEST(LogFileDeathTest, InstallWritesOnlyWhenAsked) {
    lorv_testing::TempDir dir;
    ScopedEnv cfg("LORV_CONFIG_DIR", dir.path().c_str());
    {
        ScopedEnv lvl("LORV_LOG", " Warning ");
        EXPECT_EXIT(
            {
                logfile::install("gui");
                logfile::install("daemon");
                lorv_core::base::log::warn("lorv_core::core::session", "w {}", 1);
                lorv_core::base::log::info("lorv_core::core::session", "hidden");
                lorv_core::base::log::error("other", "e");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        auto text = read_file(dir / "lorv.log");
        EXPECT_NE(text.find(" WARN  gui [lorv_core::core::session] w 1\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" ERROR gui [other] e\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("hidden"), std::string::npos);
        std::filesystem::remove(dir / "lorv.log");
    }
    {
        ScopedEnv lvl("LORV_LOG", "lorv_core=debug");
        EXPECT_EXIT(
            {
                logfile::install("gui");
                lorv_core::base::log::error("t", "e");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_FALSE(std::filesystem::exists(dir / "lorv.log"));
    }
}

}  // namespace
