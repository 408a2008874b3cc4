/*
 * Keeps one atomic flag that starts lowered and stays raised until lowered, so a poll does not
 * consume it.
 */
#include "app/wallet_cancel_flag.h"

#include <atomic>

namespace zantro::app {

namespace {
std::atomic<bool> g_inscribe_wallet_cancel{false};
}

void raise_inscribe_wallet_cancel() { g_inscribe_wallet_cancel.exchange(true); }
void lower_inscribe_wallet_cancel() { g_inscribe_wallet_cancel.store(false); }
bool inscribe_wallet_cancel_raised() { return g_inscribe_wallet_cancel.load(); }

}  // namespace zantro::app
