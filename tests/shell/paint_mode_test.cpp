// The web view paints on the CPU only where no GPU render node exists, and a
// value the user gave the engine's variable always wins.
#include "shell/paint_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zantro;

namespace {

class PaintMode : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zantro-dri-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ::unsetenv(shell::kCpuPaintingVariable);
    }
    void TearDown() override {
        ::unsetenv(shell::kCpuPaintingVariable);
        fs::remove_all(m_folder);
    }

    void add_device(const std::string& name) { std::ofstream(m_folder / name).put('\0'); }

    static std::optional<std::string> variable() {
        const char* value = std::getenv(shell::kCpuPaintingVariable);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    fs::path m_folder;
};

TEST_F(PaintMode, FindsARenderNodeOnlyWhereOneIs) {
    EXPECT_FALSE(shell::has_render_node(m_folder / "missing"));
    EXPECT_FALSE(shell::has_render_node(m_folder));
    // A display card node alone does not let a process draw on the GPU.
    add_device("card0");
    EXPECT_FALSE(shell::has_render_node(m_folder));
    add_device("renderD128");
    EXPECT_TRUE(shell::has_render_node(m_folder));
}

TEST_F(PaintMode, PaintsOnTheCpuOnlyWithoutARenderNode) {
    shell::choose_paint_mode(m_folder);
    EXPECT_EQ(variable(), "1");

    ::unsetenv(shell::kCpuPaintingVariable);
    add_device("renderD128");
    shell::choose_paint_mode(m_folder);
    EXPECT_EQ(variable(), std::nullopt);
}

TEST_F(PaintMode, KeepsTheUsersOwnValue) {
    ::setenv(shell::kCpuPaintingVariable, "0", 1);
    shell::choose_paint_mode(m_folder);
    EXPECT_EQ(variable(), "0");
}

}  // namespace
