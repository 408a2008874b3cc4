// zantro-fake-inscribe: the fake inscription service as a program, for
// end-to-end tests. With "--psbt <node> <inscribe_psbt.mjs>" its builds carry
// real commit PSBTs for the posted payment key. Prints {"inscriptions": <origin>} on the first line of
// standard output; GET /__fake/requests answers the steps received so far as
// [{"target", "contentType", "body"}]; serves until standard input closes.
#include "fakes/inscribe_fake.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    zantro::fakes::InscribeFake fake;
    if (argc == 4 && std::string_view(argv[1]) == "--psbt") fake.build_psbts_with(argv[2], argv[3]);
    std::cout << nlohmann::json{{"inscriptions", fake.base()}}.dump() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
