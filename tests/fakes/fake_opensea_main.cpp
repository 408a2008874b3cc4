// zantro-fake-opensea: the fake OpenSea API as a program, for end-to-end
// tests and benchmarks. Prints its base URL on the first line of standard
// output, then serves until standard input closes or it is terminated.
#include "fakes/opensea_fake.h"

#include <iostream>

int main() {
    zantro::fakes::OpenSeaFake fake;
    std::cout << fake.base_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
