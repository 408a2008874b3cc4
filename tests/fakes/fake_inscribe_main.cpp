// zantro-fake-inscribe: the fake inscription service as a program, for
// end-to-end tests. Prints {"inscriptions": <origin>} on the first line of
// standard output; GET /__fake/requests answers the steps received so far as
// [{"target", "contentType", "body"}]; serves until standard input closes.
#include "fakes/inscribe_fake.h"

#include <nlohmann/json.hpp>

#include <iostream>

int main() {
    zantro::fakes::InscribeFake fake;
    std::cout << nlohmann::json{{"inscriptions", fake.base()}}.dump() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
