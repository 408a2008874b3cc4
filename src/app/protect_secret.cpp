#include "app/protect_secret.h"

#include "platform/secret_store.h"

namespace zantro::app {

Result<std::vector<std::uint8_t>> protect_secret(std::span<const std::uint8_t> input, SecretDirection direction) {
    if (input.empty() || input.size() > kMaxSecretBytes) return make_error(std::string(kInvalidSecretSize));
    auto output = direction == SecretDirection::protect ? platform::seal_secret(input) : platform::open_secret(input);
    // The store's own reason may name the key file; owners and the page only
    // ever see the fixed sentence.
    if (!output) return make_error(std::string(kProtectionFailed));
    if (output->empty()) return make_error(std::string(kProtectionOutputEmpty));
    return output;
}

}  // namespace zantro::app
