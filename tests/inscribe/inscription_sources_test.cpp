// The "file-box-files" wallet action over a real File Box tree.
#include "common/base64.h"
#include "inscribe_fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace zantro::inscribe::testing {
namespace {

class InscriptionSources : public InscribeFixture {
protected:
    // This sends the smallest valid request, with only the action and its paths. Tests that need
    // other members write the request out themselves.
    Result<Json> load(Json paths) {
        return call("zantro_inscribe_wallet", Json{{"request", {{"action", "file-box-files"}, {"paths", std::move(paths)}}}});
    }
    // Calling this creates the File Box folder, so a test that needs it absent has to spell out
    // the path instead.
    fs::path files() {
        const fs::path root = data_folder() / "Files";
        fs::create_directories(root);
        return root;
    }
    // The file gets exactly the given number of bytes, so sizes can be set right at a limit.
    void write(const fs::path& path, std::size_t size, char fill = 'a') { std::ofstream(path) << std::string(size, fill); }
};

TEST_F(InscriptionSources, NoFileBoxYet) {
    EXPECT_EQ(error_of(load(Json{"a.png"})), "File Box unavailable.");
    // A refused request must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(data_folder() / "Files"));
}

TEST_F(InscriptionSources, RowsInRequestOrder) {
    fs::create_directories(files() / "art");
    // The upper-case extension still has to give image/jpeg, so the type does not depend on the
    // case of the name.
    write(files() / "art" / "ONE.JPG", 3, 'x');
    write(files() / "notes.md", 2);
    // With the 3 and 2 bytes of the files above, this brings the total to exactly 380,000, the
    // highest combined size allowed.
    write(files() / "exact.tar.gz", 380'000 - 5);
    auto rows = load(Json{"art/ONE.JPG", "notes.md", "exact.tar.gz"});
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 3u);
    // The path comes back as it was requested, while the name is only its last part. Three bytes
    // encode to four base64 characters without padding.
    EXPECT_EQ((*rows)[0], Json({{"path", "art/ONE.JPG"}, {"name", "ONE.JPG"}, {"type", "image/jpeg"}, {"size", 3},
                                {"base64", "eHh4"}}));
    // Extensions without a listed type, here .md and .gz, fall back to the general binary type and
    // are not refused.
    EXPECT_EQ((*rows)[1]["type"], "application/octet-stream");
    EXPECT_EQ((*rows)[2]["type"], "application/octet-stream");
    EXPECT_EQ((*rows)[2]["size"], 380'000 - 5);

    // A single file may use up the whole combined limit by itself.
    write(files() / "whole.html", 380'000);
    auto whole = load(Json{"whole.html"});
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ((*whole)[0]["type"], "text/html;charset=utf-8");
}

TEST_F(InscriptionSources, Refusals) {
    fs::create_directories(files() / "folder");
    // Each of these two files is within the limit, but together they make 400,000 bytes, so only
    // the combined check can refuse the pair.
    write(files() / "a.png", 200'000);
    write(files() / "b.png", 200'000);
    write(files() / "empty.txt", 0);
    // One byte over the limit for a single file.
    write(files() / "big.txt", 380'001);
    // The link leads to a file that would be accepted under its own name, so the refusal is due to
    // the link itself.
    fs::create_symlink(files() / "a.png", files() / "link.png");
    ASSERT_EQ(::mkfifo((files() / "pipe.txt").c_str(), 0600), 0);
    Json many = Json::array();
    // None of these 101 files exist, yet the expected error is about the count, so the number of
    // paths is checked before any file is looked up.
    for (int i = 0; i < 101; ++i) many.push_back("f" + std::to_string(i));
    const std::string sources = "Inscription sources must be regular files containing 1\u2013380,000 bytes.";
    struct Case {
        Json request;
        std::string error;
    };
    // Whole requests are listed because the first case needs an extra member. "./a.png" leads to
    // an existing file but is refused for its spelling. A folder gets the regular-file message,
    // while links and pipes are reported as invalid or missing.
    const std::vector<Case> cases = {
        {Json{{"action", "file-box-files"}, {"paths", {"a.png"}}, {"note", 1}}, "Invalid File Box inscription request."},
        {Json{{"action", "file-box-files"}, {"paths", many}}, "Select 1\u2013100 File Box paths."},
        {Json{{"action", "file-box-files"}, {"paths", Json::array()}}, "Select 1\u2013100 File Box paths."},
        {Json{{"action", "file-box-files"}, {"paths", {1}}}, "Use exact relative File Box paths."},
        {Json{{"action", "file-box-files"}, {"paths", {""}}}, "Use exact relative File Box paths."},
        {Json{{"action", "file-box-files"}, {"paths", {std::string(2049, 'a')}}}, "Use exact relative File Box paths."},
        {Json{{"action", "file-box-files"}, {"paths", {"a.png", "a.png"}}}, "Duplicate File Box path."},
        {Json{{"action", "file-box-files"}, {"paths", {"./a.png"}}}, "Invalid or missing File Box inscription file."},
        {Json{{"action", "file-box-files"}, {"paths", {"missing.png"}}}, "Invalid or missing File Box inscription file."},
        {Json{{"action", "file-box-files"}, {"paths", {"../x"}}}, "Invalid or missing File Box inscription file."},
        {Json{{"action", "file-box-files"}, {"paths", {"link.png"}}}, "Invalid or missing File Box inscription file."},
        // A FIFO is refused before it is opened (opening one would block).
        {Json{{"action", "file-box-files"}, {"paths", {"pipe.txt"}}}, "Invalid or missing File Box inscription file."},
        {Json{{"action", "file-box-files"}, {"paths", {"folder"}}}, sources},
        {Json{{"action", "file-box-files"}, {"paths", {"empty.txt"}}}, sources},
        {Json{{"action", "file-box-files"}, {"paths", {"big.txt"}}}, sources},
        {Json{{"action", "file-box-files"}, {"paths", {"a.png", "b.png"}}},
         "Combined inscription content must be 1\u2013380,000 bytes."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(call("zantro_inscribe_wallet", Json{{"request", c.request}})), c.error)
            << c.request.dump().substr(0, 100);
    }
}

}  // namespace
}  // namespace zantro::inscribe::testing
