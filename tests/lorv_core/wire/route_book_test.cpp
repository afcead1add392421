// The book of relayed control routes that `routes` answers from.

#include <gtest/gtest.h>

#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_book.hpp"

namespace {

namespace router = lorv_core::wire::router;
using lorv_core::config::session::RemoteTarget;

const lorv_core::wire::control::RouteInfo* find(const std::vector<lorv_core::wire::control::RouteInfo>& list,
                                                const std::string& key) {
    for (const auto& r : list)
        if (r.key == key) return &r;
    return nullptr;
}

TEST(RouteBook, AMachineIsConnectedWhileOneOfItsAnsweredRoutesLasts) {
    router::RouteBook book;
    const RemoteTarget box{RemoteTarget::Alias{"box"}};
    auto first = std::make_optional(book.enter(box, "box", router::kSshKind));
    // Listed from the start, connected only once the far server answers.
    ASSERT_NE(find(book.list(), "box"), nullptr);
    EXPECT_FALSE(find(book.list(), "box")->connected);
    first->answered();
    first->answered();
    EXPECT_TRUE(find(book.list(), "box")->connected);
    auto second = std::make_optional(book.enter(box, "box", router::kSshKind));
    second->answered();
    first.reset();
    EXPECT_TRUE(find(book.list(), "box")->connected);
    second.reset();
    const auto after = book.list();
    const auto* gone = find(after, "box");
    ASSERT_NE(gone, nullptr) << "a machine whose links ended stays listed";
    EXPECT_FALSE(gone->connected);
    EXPECT_EQ(gone->kind, "ssh");
    EXPECT_EQ(gone->target, box);
}

TEST(RouteBook, MachinesKeepTheirOrderAndTakeTheirNewestName) {
    router::RouteBook book;
    const RemoteTarget a{RemoteTarget::Direct{"me", "a.example", 2222}};
    const RemoteTarget b{RemoteTarget::LocalStdio{"/opt/far/bridge", {"--stdio"}}};
    { auto e = book.enter(a, "me@a.example:2222", router::kSshKind); }
    { auto e = book.enter(b, "bridge", router::kLocalKind); }
    { auto e = book.enter(a, "renamed", router::kSshKind); }
    const auto list = book.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, "renamed");
    EXPECT_EQ(list[1].key, "bridge");
    EXPECT_EQ(list[1].kind, "local");
}

TEST(RouteBook, TheHeaderForARecordedTargetReachesItOverEitherChannel) {
    const RemoteTarget program{RemoteTarget::LocalStdio{"/opt/far/bridge", {"--stdio"}}};
    const auto pane = router::RouteHeader::to(program, router::RouteChannel::Pane);
    const auto& local = std::get<router::LocalStdio>(pane.target);
    EXPECT_EQ(local.args, (std::vector<std::string>{"--stdio", "--pane"}));
    EXPECT_EQ(router::remote_target_of(router::RouteHeader::to(program, router::RouteChannel::Control)), program);
    const RemoteTarget alias{RemoteTarget::Alias{"box"}};
    const auto ssh = router::RouteHeader::to(alias, router::RouteChannel::Pane);
    EXPECT_EQ(std::get<router::Ssh>(ssh.target).machine, alias);
    EXPECT_EQ(ssh.channel, router::RouteChannel::Pane);
}

}  // namespace
