// Binding: loopback only, a fresh port and token each time, and a port that
// refuses connections once the server is gone.
#include "bridge_test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace zantro::wallet_import;
using namespace zantro::testing;

TEST(LoopbackBridge, BindsLoopbackWithAFreshPortAndToken) {
    auto first = bind_bridge();
    auto second = bind_bridge();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first->identity.port, second->identity.port);
    EXPECT_NE(first->identity.token, second->identity.token);
    EXPECT_EQ(first->identity.host, "127.0.0.1:" + std::to_string(first->identity.port));
    EXPECT_EQ(first->identity.origin, "http://127.0.0.1:" + std::to_string(first->identity.port));
    EXPECT_TRUE(std::regex_match(first->identity.token,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(first->identity.url(":56:trust"),
              first->identity.origin + "/#" + first->identity.token + ":56:trust");
    const std::uint16_t port = first->identity.port;
    first->server.reset();
    EXPECT_TRUE(port_refuses(port));
}

}  // namespace
