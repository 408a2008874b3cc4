// The process-wide cancel flag of the inscription Wallet Bridge. The command
// zantro_inscribe_cancel_wallet raises it; the inscription wallet command
// lowers it when it starts a Wallet Bridge session, and the bridge loop polls
// it and ends a session once it is raised. Any thread; lock-free.
#pragma once

namespace zantro::app {

// Raises the flag (an atomic exchange); raising it twice is harmless.
void raise_inscribe_wallet_cancel();
// Lowers the flag; called when a new Wallet Bridge session starts.
void lower_inscribe_wallet_cancel();
bool inscribe_wallet_cancel_raised();

}  // namespace zantro::app
