// The freeness verdict of `lorv wait --until free`, and the matching of
// machine links for -m.

#include <gtest/gtest.h>

#include "lorv_cli/backend.hpp"
#include "lorv_cli/commands.hpp"

namespace {

using lorv_cli::commands::Freeness;
using lorv_cli::commands::judge_free;
namespace protocol = lorv_core::daemon::protocol;

protocol::PaneProcs procs(std::vector<bool> foreground, std::optional<protocol::PaneContext> context) {
    protocol::PaneProcs p;
    for (bool fg : foreground) p.procs.push_back({1, "sh", 0, fg});
    p.context = std::move(context);
    return p;
}

protocol::PaneContext local(std::optional<bool> at_prompt) {
    protocol::PaneContext c;
    c.local_pty = true;
    c.at_prompt = at_prompt;
    return c;
}

protocol::PaneContext remote(std::optional<bool> at_prompt, bool prompt_seen) {
    protocol::PaneContext c;
    c.local_pty = true;
    c.remote = protocol::RemoteContext{};
    c.remote->target = "me@box";
    c.at_prompt = at_prompt;
    c.remote_prompt_seen = prompt_seen;
    return c;
}

TEST(WaitFreeness, Verdicts) {
    struct Case {
        protocol::PaneProcs p;
        Freeness want;
    };
    const std::vector<Case> cases = {
        {procs({false}, std::nullopt), Freeness::Free},
        {procs({true}, std::nullopt), Freeness::Busy},
        {procs({}, std::nullopt), Freeness::Undecided},
        {procs({false, false}, local(std::nullopt)), Freeness::Free},
        {procs({false, true}, local(true)), Freeness::Free},
        {procs({false, true}, local(false)), Freeness::Busy},
        {procs({}, local(std::nullopt)), Freeness::Undecided},
        {procs({}, local(false)), Freeness::Busy},
        {procs({true}, remote(true, true)), Freeness::Free},
        {procs({false}, remote(false, true)), Freeness::Free},
        {procs({true}, remote(std::nullopt, false)), Freeness::Undecided},
        {procs({true}, remote(false, true)), Freeness::Busy},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(judge_free(cases[i].p).verdict, cases[i].want) << i;
    auto why = judge_free(procs({true}, remote(std::nullopt, false))).reason;
    EXPECT_TRUE(why.starts_with("this pane is connected to me@box, so its local process tree")) << why;
    EXPECT_EQ(judge_free(procs({}, std::nullopt)).reason,
              "this server is too old to say where the pane's session lives, and its process tree came back empty");
}

TEST(MachineLinks, KeysMatchByWholeKeyOrHost) {
    using lorv_cli::backend::real::link_matches;
    EXPECT_TRUE(link_matches("box", "box"));
    EXPECT_TRUE(link_matches("me@box:2222|extra", "box"));
    EXPECT_TRUE(link_matches("me@box@odd|x", "box"));
    EXPECT_FALSE(link_matches("boxes", "box"));
    EXPECT_FALSE(link_matches("profile|me@box", "box"));
    EXPECT_FALSE(link_matches("me@box:22", "me"));
}

}  // namespace
