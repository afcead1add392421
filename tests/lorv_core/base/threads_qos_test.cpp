/*
 * Checks which values of one environment variable forbid raising a thread's priority.
 */
#include <gtest/gtest.h>

#include "lorv_core/base/threads.hpp"
#include "testing/scoped_env.hpp"

namespace threads = lorv_core::base::threads;

namespace {

TEST(ThreadPriority, NoQosVariable) {
    struct Case {
        const char* value;
        bool allowed;
    };
    // Only unset, empty, exactly "0" and the byte that is not valid UTF-8 leave it allowed; "00"
    // and "no" forbid it.
    const Case cases[] = {{nullptr, true}, {"", true}, {"0", true}, {"1", false}, {"00", false}, {"no", false}, {"\xFF", true}};
    for (const auto& c : cases) {
        lorv_testing::ScopedEnv env("LORV_NO_QOS", c.value);
        EXPECT_EQ(threads::qos_allowed(), c.allowed) << (c.value ? c.value : "(unset)");
        threads::promote_to_user_interactive();  // never fails, whatever it decides
    }
}

}  // namespace
