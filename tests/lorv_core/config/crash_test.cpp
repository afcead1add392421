#include "lorv_core/config/crash.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "lorv_core/base/threads.hpp"
#include "lorv_core/base/version.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace crash = lorv_core::config::crash;
namespace threads = lorv_core::base::threads;
using lorv_testing::read_file;

namespace {

TEST(CrashReport, DateAndQuoting) {
    EXPECT_EQ(crash::utc_date_time(0), "1970-01-01 00:00:00 UTC");
    EXPECT_EQ(crash::utc_date_time(-1), "1970-01-01 00:00:00 UTC");
    EXPECT_EQ(crash::utc_date_time(951782399), "2000-02-28 23:59:59 UTC");
    EXPECT_EQ(crash::utc_date_time(951782400), "2000-02-29 00:00:00 UTC");
    EXPECT_EQ(crash::utc_date_time(4102444800), "2100-01-01 00:00:00 UTC");
    EXPECT_EQ(crash::debug_quoted("worker"), "\"worker\"");
    EXPECT_EQ(crash::debug_quoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
}

struct CrashDeathTest : ::testing::Test {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};

    // " {role} v{version} pid " as the header line holds it.
    static std::string header_start(std::string_view role) {
        return std::string(" ") + std::string(role) + " v" + std::string(lorv_core::base::version()) + " pid ";
    }
};

TEST_F(CrashDeathTest, FatalSignalOnNamedThreadIsReportedThenRaised) {
    EXPECT_EXIT(
        {
            crash::install("daemon");
            auto t = threads::spawn_named("worker", [] { ::raise(SIGSEGV); });
            t.join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    auto text = read_file(dir / "crash.log");
    EXPECT_TRUE(text.starts_with("\n=== ")) << text;
    EXPECT_NE(text.find(header_start("daemon")), std::string::npos) << text;
    EXPECT_NE(text.find(" thread \"worker\"\nfatal signal 11 (SIGSEGV)"), std::string::npos) << text;
    // One report, then the backtrace.
    EXPECT_EQ(text.find("\n=== ", 1), std::string::npos);
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(CrashDeathTest, UncaughtExceptionWritesOneReportAndAborts) {
    EXPECT_EXIT(
        {
            crash::install("gui");
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "boom");
    auto text = read_file(dir / "crash.log");
    EXPECT_NE(text.find(header_start("gui")), std::string::npos) << text;
    EXPECT_NE(text.find(" thread \"<unnamed>\"\nuncaught exception of type "), std::string::npos) << text;
    EXPECT_NE(text.find(": boom\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n=== ", 1), std::string::npos) << text;
}

TEST_F(CrashDeathTest, OversizedLogStartsOver) {
    lorv_testing::write_file(dir / "crash.log", std::string(crash::kMaxCrashBytes + 1, 'x'));
    EXPECT_EXIT(
        {
            crash::install("gui");
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    auto text = read_file(dir / "crash.log");
    EXPECT_TRUE(text.starts_with("\n=== ")) << text.substr(0, 40);
    EXPECT_NE(text.find(" thread \"main\"\nfatal signal 6 (SIGABRT)\n"), std::string::npos);
}

TEST_F(CrashDeathTest, FileAtTheLimitIsAppendedTo) {
    lorv_testing::write_file(dir / "crash.log", std::string(crash::kMaxCrashBytes, 'x'));
    EXPECT_EXIT(
        {
            crash::install("gui");
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    auto text = read_file(dir / "crash.log");
    EXPECT_EQ(text.substr(crash::kMaxCrashBytes, 5), "\n=== ");
}

}  // namespace
