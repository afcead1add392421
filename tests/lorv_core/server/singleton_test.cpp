#include "lorv_core/server/singleton.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <variant>

#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace singleton = lorv_core::server::singleton;

// The seat of a temporary configuration directory, held by this process
// for the test's length.
struct HeldSeat {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().string()};
    int fd = -1;
    ~HeldSeat() {
        singleton::HELD.store(-1);
        if (fd >= 0) ::close(fd);
    }
    void claim() {
        auto c = singleton::claim();
        ASSERT_TRUE(std::holds_alternative<singleton::Held>(c));
        fd = std::get<singleton::Held>(c).fd;
    }
};

TEST(Seat, ALongerRecordLeftByAnEarlierHolderDoesNotSpoilThePid) {
    HeldSeat seat;
    lorv_testing::write_file(seat.dir / "daemon.lock", "4294967295000");
    seat.claim();
    EXPECT_EQ(singleton::holder_pid(), static_cast<std::uint32_t>(::getpid()));
}

// A server that adopts the seat in place records its pid while clients
// wait for it; a client must never find the seat held by nobody.
TEST(Seat, RecordingThePidAgainNeverShowsAnEmptySeat) {
    HeldSeat seat;
    seat.claim();
    std::atomic<bool> done{false};
    std::atomic<int> empty{0};
    std::thread reader([&] {
        while (!done.load())
            if (!singleton::holder_pid()) ++empty;
    });
    for (int i = 0; i < 200; ++i) singleton::record_holder_pid(seat.fd);
    done.store(true);
    reader.join();
    EXPECT_EQ(empty.load(), 0);
    EXPECT_EQ(singleton::holder_pid(), static_cast<std::uint32_t>(::getpid()));
}

}  // namespace
