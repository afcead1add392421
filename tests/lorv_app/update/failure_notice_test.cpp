// A failed update told in the window: a sentence by its cause with the
// error mark, kept until the user closes it, the updater's whole account
// behind Details; told once, also when it was learnt before any window was
// up; its version held back until that version or a newer one runs.

#include "lorv_app/update/status.hpp"

#include "../window/view/root_fixture.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "testing/scoped_env.hpp"

namespace {

using namespace root_testing;
using namespace lorv_app::update;
using lorv::kit::Notification;
using lorv_app::window::model::WindowRegistry;

// LORV_CONFIG_DIR points at a temporary directory, so what these tests save and load as
// UpdateState stays out of the user's own configuration. env must follow dir, because its
// initializer reads dir's path and members are built in declaration order.
class UpdateNotice : public RootWindowTest {
protected:
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};

    // Returns copies of the notifications that the window's root holds now, or an empty list if
    // the window has no root.
    std::vector<Notification> shown() {
        std::vector<Notification> out;
        if (auto r = lorv::kit::Root::of(window()))
            for (const auto& n : r->read(app)->notifications()) out.push_back(n.n);
        return out;
    }
};

TEST_F(UpdateNotice, AFailureReadsAsASentenceStaysAndShowsTheRestInDetails) {
    const std::string own = running_version();
    struct Case {
        std::string detail, sentence;
    } cases[] = {
        {"lorv-updater verification failed: lorv-2.0.0-linux-x86_64.tar.gz failed sha256 verification: release says "
         "8d38, downloaded bytes are 4da7. Install aborted; the downloaded asset was not installed",
         "The update to 2.0.0 was refused: its archive does not match the release's checksum"},
        {"lorv-updater verification failed: checksums.txt is not signed by this build's update key; refusing to install "
         "an unverified binary",
         "The update to 2.0.0 was refused: its checksum list is not signed with this build's key"},
        {"lorv-updater verification failed: checksums.txt.sig is missing; refusing to install an unsigned release",
         "The update to 2.0.0 was refused: the release is not signed"},
        {"downloading checksums.txt: connection reset", "The update to 2.0.0 failed; lorv " + own + " is still installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // The last three details name no version, so the 2.0.0 in their sentences can come only
        // from this argument. All cases share one window, so each round after the first also
        // starts with an earlier notice up.
        record_failure(app, "2.0.0", c.detail, true);
        frame();
        const auto notes = shown();
        ASSERT_EQ(notes.size(), 1u) << "a later failure takes the earlier one's place";
        EXPECT_EQ(notes[0].text, c.sentence);
        EXPECT_EQ(notes[0].kind, Notification::Kind::Error);
        ASSERT_TRUE(notes[0].action);
        EXPECT_EQ(notes[0].action->label, "Details");
    }
    EXPECT_EQ(UpdateState::load().held_back, "2.0.0");
    // It outlasts any toast's time.
    platform.advance_clock(std::chrono::seconds(60));
    frame();
    ASSERT_EQ(shown().size(), 1u);
    // The fourth case was the last recorded, so its notice is the one still up. Running its action
    // must open a prompt with the sentence as message and the updater's unshortened text as
    // detail.
    shown()[0].action->run(window(), app);
    frame();
    ASSERT_FALSE(platform.prompts().empty());
    EXPECT_EQ(platform.prompts().back().message, cases[3].sentence);
    EXPECT_EQ(platform.prompts().back().detail, cases[3].detail);
}

TEST_F(UpdateNotice, AFailureLearntBeforeAnyWindowIsToldOnceWhenOneIsUp) {
    const auto ws = st().workspace_id;
    // With the window out of the registry, the failure has nowhere to be told. ws is read first
    // because the same entry is put back later.
    WindowRegistry::unregister(app, ws);
    note_failure_at_start({"3.0.0", "the relaunched app exited immediately with exit status: 3"});
    hydrate_from_disk(app);
    platform.advance_clock(std::chrono::milliseconds(300));
    frame();
    EXPECT_TRUE(shown().empty());
    // The same window returns under its old workspace id, and the failure that waited may now be
    // told.
    WindowRegistry::add(app, {window_id, state.downgrade(), ws});
    platform.advance_clock(std::chrono::milliseconds(300));
    platform.advance_clock(std::chrono::milliseconds(300));
    // A second hydrate, after a further 300 ms, gives the failure another chance to be told; the
    // count must still be 1.
    hydrate_from_disk(app);
    frame();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, "The update to 3.0.0 failed; lorv " + running_version() + " is still installed");
}

// A pre-release sorts before its release, so a hold on 2.0.0-rc.1 ends once 2.0.0 runs, while
// 1.9.9 leaves a hold on 2.0.0 in place.
TEST(UpdateHold, AVersionHeldBackIsLetGoOnceItOrANewerOneRuns) {
    struct Case {
        std::optional<std::string> held;
        std::string running;
        bool released;
    } cases[] = {
        {"2.0.0", "2.0.0", true},
        {"2.0.0", "2.1.0", true},
        {"2.0.0", "1.9.9", false},
        {"2.0.0-rc.1", "2.0.0", true},
        {std::nullopt, "2.0.0", false},
        {"not a version", "2.0.0", false},
    };
    for (const auto& c : cases) {
        UpdateState s;
        s.held_back = c.held;
        EXPECT_EQ(release_installed_hold(s, c.running), c.released) << c.held.value_or("-") << " " << c.running;
        // The field is emptied exactly when the call reports a release. "not a version" cannot be
        // compared, so it returns false and the text stays in held_back.
        EXPECT_EQ(s.held_back.has_value(), c.held && !c.released);
    }
}

}  // namespace
