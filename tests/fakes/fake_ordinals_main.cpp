// zantro-fake-ordinals: the fake inscription service and public content
// server as a program, for end-to-end tests and benchmarks. Takes a JSON file
// [{"id", "contentType", "base64"}] of the inscriptions to serve, prints
// {"inscriptions": <origin>, "ordinals-content": <origin>} on the first line
// of standard output, then serves until standard input closes.
#include "common/base64.h"
#include "fakes/ordinals_fake.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    zantro::fakes::OrdinalsFake fake;
    if (argc > 1) {
        std::ifstream in(argv[1]);
        const auto list = nlohmann::json::parse(in, nullptr, false);
        if (!list.is_array()) {
            std::cerr << "zantro-fake-ordinals: " << argv[1] << " is not a JSON array\n";
            return 2;
        }
        for (const auto& entry : list) {
            auto bytes = zantro::base64::decode(entry.value("base64", ""));
            if (!bytes) {
                std::cerr << "zantro-fake-ordinals: " << bytes.error() << "\n";
                return 2;
            }
            fake.add_inscription(entry.value("id", ""), std::string(bytes->begin(), bytes->end()),
                                 entry.value("contentType", ""));
        }
    }
    std::cout << nlohmann::json{{"inscriptions", fake.service_base()}, {"ordinals-content", fake.content_base()}}.dump()
              << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
