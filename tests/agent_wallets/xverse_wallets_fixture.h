// A ready Xverse runtime laid out by hand (the stand-in wallet CLI, a built
// stand-in argon2 and the ready marker), so that prepare_xverse_runtime finds
// it ready without npm, with Node.js 22 from the build tree first on PATH. The
// stand-in CLI is steered through a control file (see its header).
#pragma once

#include "agent_wallets/xverse_runtime.h"
#include "agent_wallets_fixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace zantro::agent_wallets::testing {

class XverseWalletsTest : public AgentWalletsTest {
protected:
    void SetUp() override {
        AgentWalletsTest::SetUp();
        const fs::path node_home = ZANTRO_TEST_NODE_HOME;
        ASSERT_TRUE(fs::is_regular_file(node_home / "bin" / "node")) << "scripts/setup installs Node.js 22 there";
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((node_home / "bin").string() + ":" + m_path).c_str(), 1);
        const fs::path fixtures = ZANTRO_TEST_FIXTURES;
        const fs::path cli = storage / kXverseCliPath;
        fs::create_directories(cli.parent_path());
        fs::copy_file(fixtures / "xverse-cli" / "cli.js", cli);
        const fs::path argon2 = storage / kArgon2Path;
        fs::create_directories(argon2 / "build" / "Release");
        fs::copy_file(fixtures / "argon2" / "index.js", argon2 / "index.js");
        write_text(argon2 / "build" / "Release" / "argon2.js", "exports.hash = (text) => 'h' + text;\n");
        write_text(storage / "runtime" / ".zantro-xverse-ready", kXverseRuntimeVersion);
        control_file = temp / "control.json";
        steer(nlohmann::json::object());
        ::setenv("ZANTRO_FAKE_XVERSE_CONTROL", control_file.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("ZANTRO_FAKE_XVERSE_CONTROL");
        AgentWalletsTest::TearDown();
    }
    void steer(const nlohmann::json& control) { write_text(control_file, control.dump()); }

    // The CLI command words ("bitcoin balance") of every action the stand-in
    // answered for the wallet, in order.
    std::vector<std::string> calls(const std::string& id) const {
        std::vector<std::string> words;
        std::istringstream lines(read_text(storage / id / "vault" / "calls.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            const auto call = nlohmann::json::parse(line);
            const auto& args = call["args"];
            words.push_back(args[2].get<std::string>() + " " + args[3].get<std::string>());
        }
        return words;
    }

    fs::path control_file;
    std::string m_path;
};

}  // namespace zantro::agent_wallets::testing
