// A failed accept (here: the process is out of descriptors) ends a wallet
// import session but not an address bridge session, and the address bridge
// retries once per wait slot instead of spinning on a failure that repeats at
// once.
#include "bridge_test_support.h"

#include "wallet_import/address_bridges.h"
#include "wallet_import/import_bridge.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ctime>

namespace {

using namespace zantro::wallet_import;
using namespace zantro::testing;

// Leaves exactly one free descriptor number until destroyed: the client's
// socket takes it, so the server's accept fails with "too many open files".
class DescriptorSqueeze {
public:
    DescriptorSqueeze() {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        // Fill every hole below the highest descriptor.
        while (true) {
            const int fd = ::dup(0);
            if (fd > highest) {
                ::close(fd);
                break;
            }
            m_fillers.push_back(fd);
        }
        rlimit squeezed = m_saved;
        squeezed.rlim_cur = static_cast<rlim_t>(highest) + 2;
        ::setrlimit(RLIMIT_NOFILE, &squeezed);
    }
    ~DescriptorSqueeze() { release(); }
    void release() {
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
        for (int fd : m_fillers) ::close(fd);
        m_fillers.clear();
    }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(BridgeReceiveFailure, EndsAWalletImportSession) {
    EventRecorder events;
    const BridgeIdentity bridge = start_test_session(
        [&](const BridgeIdentity& identity) {
            return make_import_bridge_handler(identity, {.tag = WalletBridgeKind::Tag::phantom}, events.emit());
        },
        import_bridge_rules([] { return std::chrono::steady_clock::now(); }));
    ASSERT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    {
        DescriptorSqueeze squeeze;
        const int client = connect_loopback(bridge.port);
        ASSERT_GE(client, 0);
        std::this_thread::sleep_for(kWaitSlot * 2);
        squeeze.release();
        ::close(client);
    }
    EXPECT_TRUE(port_refuses(bridge.port));
}

TEST(BridgeReceiveFailure, AddressBridgeWaitsOutTheSlotAndGoesOn) {
    EventRecorder events;
    const BridgeIdentity bridge = start_test_session(
        [&](const BridgeIdentity& identity) {
            return make_address_bridge_handler(AddressBridge::tronlink, identity, {}, events.emit());
        },
        address_bridge_rules([] { return std::chrono::steady_clock::now(); }));
    ASSERT_EQ(http_exchange(bridge.port, get_request("/", bridge.host)).status, 200);
    int client = -1;
    double used = 0;
    {
        DescriptorSqueeze squeeze;
        client = connect_loopback(bridge.port);
        ASSERT_GE(client, 0);
        const double before = process_cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        used = process_cpu_seconds() - before;
    }
    // A loop that retried at once would burn the whole second.
    EXPECT_LT(used, 0.5);
    // The waiting connection is taken once descriptors are free again.
    ASSERT_TRUE(send_all(client, get_request("/", bridge.host)));
    EXPECT_EQ(read_response(client).status, 200);
    ::close(client);
}

}  // namespace
