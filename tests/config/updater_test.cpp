/*
 * Runs the updater from feed to swapped program folder against a local HTTP server, with packages
 * signed by the real minisign command. The fixture creates an installed 1.3.2, a 1.4.0 archive and
 * a key pair, and redirects the feed to the server through the endpoint override. A test publishes
 * a feed and a package, asks check_for_update for an offer, and passes it to download_and_install,
 * which verifies and stages the new folder. apply_staged_update then swaps it in as a separate
 * step. The refusal tests end by checking that the installed folder is untouched.
 */
#include "common/endpoints.h"
#include "config/app_config.h"
#include "config/updater.h"
#include "fakes/http_server.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zantro::config {
namespace {

namespace fs = std::filesystem;

const assets::EmbeddedAssetTable kNoUpdaterAssets{};
// Must equal the path of the built-in feed URL: the override replaces only the base, so the
// updater still asks the server for this path.
constexpr const char* kFeedPath = "/api/zantro-pardune-updates";
constexpr const char* kReleasePath = "/releases/vorlix-zantro-1.4.0-linux-x86_64.tar.gz";

// A missing file reads as an empty string, so comparing with the expected text fails the test
// without an exception.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The macro's length includes the terminating zero that sodium writes: 3 bytes give 4
    // characters plus the zero, so 5. The zero must not stay in the string.
    out.pop_back();
    return out;
}

// Single quotes keep the shell from interpreting the path. This works as long as the path holds no
// single quote itself, which is true of the names made here.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// One archive entry. data is used for a regular file, and link is the target of a symbolic link,
// whose data stays empty.
struct Member {
    std::string name;
    unsigned type;  // AE_IFREG or AE_IFLNK
    std::string data;
    std::string link;
};

// Writes members exactly as named, which the tar command would tidy up.
void write_tar_gz(const fs::path& path, const std::vector<Member>& members) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // ASSERT needs a function returning void; on failure it leaves this helper only, and the
    // calling test goes on.
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, m.type);
        archive_entry_set_perm(e, 0755);
        if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
        // The size goes into the header, which is written before the data, so it must be known
        // here and match the bytes that follow.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        archive_write_header(a, e);
        archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    // Closing writes the end of the archive and flushes the gzip filter; the file is complete only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
}

class ZantroUpdater : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 1 when it has already run. SetUp runs once per test, so 1 is as good
        // as 0 here.
        ASSERT_GE(sodium_init(), 0);
        char dir[] = "/tmp/zantro-updater-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        m_key = make_key_pair("release");

        // The installed program.
        m_program = m_root / "opt/vorlix-zantro";
        spit(m_program / "vorlix-zantro", "#!/bin/sh\necho 1.3.2\n");
        fs::permissions(m_program / "vorlix-zantro", fs::perms::owner_all);
        // old.txt exists only in the installed program and new.txt only in the release, so the
        // tests can tell by these two files which folder is in place.
        spit(m_program / "resources/old.txt", "old");

        // The next release: the program folder's contents at the archive's top.
        const fs::path tree = m_root / "release-tree";
        spit(tree / "vorlix-zantro", "#!/bin/sh\necho 1.4.0\n");
        // The owner's execute bit is set so that a later test can check that it survives packing
        // and unpacking.
        fs::permissions(tree / "vorlix-zantro", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        spit(tree / "resources/new.txt", "new");
        m_release = m_root / "release.tar.gz";
        // Packing . from inside the tree puts the program file at the top of the archive, with no
        // enclosing folder.
        run("tar -czf " + quoted(m_release) + " -C " + quoted(tree) + " .");

        // The pieces join into a JSON object whose updates member is the base address of the test
        // server.
        spit(m_root / "endpoints.json", R"({"updates": ")" + m_server.base_url() + R"("})");
        zantro::endpoints::allow_override_file(true);
        // The override must be in place before updater_settings is called, since that call fixes
        // the feed URL.
        setenv(endpoints::kOverrideVariable, (m_root / "endpoints.json").c_str(), 1);

        auto settings = updater_settings(build_app_context(kNoUpdaterAssets).config, m_program);
        ASSERT_TRUE(settings) << settings.error();
        m_settings = *settings;
        // The tests sign with their own key, so the configured key has to give way; otherwise each
        // package would be refused as signed by another key.
        m_settings.pubkey = m_key.pubkey;
    }

    void TearDown() override {
        // Later tests in the same process would otherwise be pointed at a file that the next line
        // deletes.
        unsetenv(endpoints::kOverrideVariable);
        fs::remove_all(m_root);
    }

    struct KeyPair {
        // The path of the secret-key file, which the minisign command reads itself; the public key
        // is held as text.
        fs::path secret;
        std::string pubkey;  // base64 of the public-key file, as the setting holds it
    };

    KeyPair make_key_pair(const std::string& name) {
        const fs::path pub = m_root / (name + ".pub");
        const fs::path secret = m_root / (name + ".key");
        // With -W the secret key has no password, so neither this command nor the signing asks for
        // input.
        run("minisign -G -W -p " + quoted(pub) + " -s " + quoted(secret) + " >/dev/null");
        return {secret, base64(slurp(pub))};
    }

    // Fails the test if the command exits with anything but 0. The ASSERT returns from this
    // function only, so the caller continues.
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // The .minisig text for `file`, made by the minisign command.
    std::string sign(const fs::path& file, const std::string& trusted_comment, const KeyPair& key,
                     bool legacy = false) {
        const fs::path sig = m_root / "release.minisig";
        // Removed first, so that a failed signing yields an empty string and not the signature of
        // an earlier call.
        fs::remove(sig);
        run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.secret) + " -m " +
            quoted(file) + " -x " + quoted(sig) + " -t '" + trusted_comment + "' >/dev/null");
        return slurp(sig);
    }

    // Sets up the feed and the package it points to. The signature is stored in the feed as base64
    // of the whole .minisig text. The served bytes are passed separately from the signature, so a
    // test can serve something other than what was signed. A second call replaces the first one's
    // routes.
    void publish(const std::string& version, const std::string& signature, const std::string& served_bytes) {
        const nlohmann::json feed = {
            {"version", version},
            {"notes", "Faster canvas."},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", m_server.base_url() + kReleasePath}, {"signature", base64(signature)}}}}},
        };
        m_server.route(kFeedPath, {.body = feed.dump(), .headers = {{"Content-Type", "application/json"}}});
        m_server.route(kReleasePath, {.body = served_bytes});
    }

    void publish_signed(const std::string& comment) {
        publish("1.4.0", sign(m_release, comment, m_key), slurp(m_release));
    }

    UpdateOffer offer() {
        auto checked = check_for_update(m_settings);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_TRUE(checked && checked->has_value());
        // Two layers are unwrapped: the result of the check and the optional offer inside it. When
        // either is empty, the expectations above have already failed, and an empty offer is
        // returned because the function needs a value.
        return checked && *checked ? **checked : UpdateOffer{};
    }

    // Nothing may be staged, the installed files must be as before, and applying must report that
    // there was nothing to apply.
    void expect_nothing_installed() {
        EXPECT_FALSE(fs::exists(staged_update_folder(m_program)));
        EXPECT_EQ(slurp(m_program / "resources/old.txt"), "old");
        EXPECT_FALSE(fs::exists(m_program / "resources/new.txt"));
        EXPECT_FALSE(*apply_staged_update(m_program));
    }

    fakes::HttpServer m_server;
    fs::path m_root;
    fs::path m_program;
    fs::path m_release;
    KeyPair m_key;
    UpdaterSettings m_settings;
};

TEST_F(ZantroUpdater, NoOfferWhenCurrentOrOlderOrNoContent) {
    // The same version, an older patch, a pre-release of the installed version, which sorts before
    // it, and an older minor version. The signatures are valid, so the version alone decides.
    for (const char* version : {"1.3.2", "1.3.1", "1.3.2-rc.1", "0.9.0"}) {
        publish(version, sign(m_release, std::string("version:") + version, m_key), slurp(m_release));
        auto checked = check_for_update(m_settings);
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_FALSE(checked->has_value()) << version;
    }
    // Status 204 is a regular answer meaning no update, so the check succeeds with an empty
    // optional.
    m_server.route(kFeedPath, {.status = 204});
    auto none = check_for_update(m_settings);
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value());

    const auto requests = m_server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, kFeedPath);
    // Checking reads the feed only; the package is requested at installation.
    for (const auto& r : requests) EXPECT_NE(r.target, kReleasePath);  // nothing downloaded
}

TEST_F(ZantroUpdater, FeedFailuresAreReported) {
    m_server.route(kFeedPath, {.status = 500, .body = "down"});
    EXPECT_EQ(check_for_update(m_settings).error(), "The update feed answered with status 500.");
    m_server.route(kFeedPath, {.body = "<html>"});
    EXPECT_EQ(check_for_update(m_settings).error(), "The update feed is not valid: it is not a JSON object.");
    m_server.route(kFeedPath, {.body = R"({"version": "1.4.0", "platforms": {"windows-x86_64": {}}})"});
    EXPECT_EQ(check_for_update(m_settings).error(),
              "The update feed is not valid: it offers no release for linux-x86_64.");
    // This feed lacks both a proper version and a platforms member. The error names the version,
    // which shows that it is judged first.
    m_server.route(kFeedPath, {.body = R"({"version": "latest"})"});
    EXPECT_EQ(check_for_update(m_settings).error(), "The update feed is not valid: version is not a semantic version.");
}

TEST_F(ZantroUpdater, OfferDownloadVerifyStageAndSwap) {
    // The version is one field among others in the trusted comment, separated here by tabs, and
    // must be found among them.
    publish_signed("timestamp:1764583200\tfile:vorlix-zantro-1.4.0.tar.gz\tversion:1.4.0");
    const UpdateOffer o = offer();
    EXPECT_EQ(o.version, "1.4.0");
    EXPECT_EQ(o.current_version, "1.3.2");
    EXPECT_EQ(o.date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(o.body, "Faster canvas.");
    const auto json = offer_to_json(o);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // The keys are not in alphabetical order, so the JSON object has to keep insertion order for
    // this to hold.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "currentVersion", "date", "body", "rawJson"}));
    EXPECT_EQ(json["rawJson"]["version"], "1.4.0");

    // Despite its name, this call stops at staging. The swap waits for apply_staged_update.
    ASSERT_TRUE(download_and_install(m_settings, o));
    // Staged beside the program; the running program's folder is untouched.
    const fs::path staged = staged_update_folder(m_program);
    // The staging folder is a hidden sibling named after the program folder: opt/vorlix-zantro
    // gives opt/.vorlix-zantro.update-ready.
    EXPECT_EQ(staged, m_root / "opt/.vorlix-zantro.update-ready");
    EXPECT_EQ(slurp(staged / "resources/new.txt"), "new");
    EXPECT_EQ(slurp(m_program / "resources/old.txt"), "old");

    auto applied = apply_staged_update(m_program);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_TRUE(*applied);
    EXPECT_EQ(slurp(m_program / "vorlix-zantro"), "#!/bin/sh\necho 1.4.0\n");
    EXPECT_NE(fs::status(m_program / "vorlix-zantro").permissions() & fs::perms::owner_exec, fs::perms::none);
    // The folder is replaced as a whole and not merged, so files that the new release no longer
    // has disappear.
    EXPECT_FALSE(fs::exists(m_program / "resources/old.txt"));
    std::vector<std::string> beside;
    // Neither the staging folder nor the previous program folder may remain next to the new one.
    for (const auto& e : fs::directory_iterator(m_root / "opt")) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"vorlix-zantro"});
    // The first call used up the staged folder, so a second one finds nothing and reports false
    // without an error.
    EXPECT_FALSE(*apply_staged_update(m_program));
}

TEST_F(ZantroUpdater, LegacySignatureIsAccepted) {
    // The -l option makes minisign sign the file itself instead of its hash, and both forms must
    // verify.
    publish("1.4.0", sign(m_release, "version:1.4.0", m_key, /*legacy=*/true), slurp(m_release));
    ASSERT_TRUE(download_and_install(m_settings, offer()));
    EXPECT_TRUE(fs::exists(staged_update_folder(m_program) / "resources/new.txt"));
}

TEST_F(ZantroUpdater, RefusesWhatTheKeyDoesNotVouchFor) {
    const std::string good = sign(m_release, "version:1.4.0", m_key);
    const std::string bytes = slurp(m_release);
    std::string changed = bytes;
    // Flips one bit in the middle, so the length stays the same and only the signature check can
    // notice.
    changed[changed.size() / 2] ^= 0x01;
    std::string altered_comment = good;
    // 13 is the length of "version:1.4.0". Only the comment text changes, so the signature over
    // the file still fits and the separate signature over the comment must catch it.
    altered_comment.replace(altered_comment.find("version:1.4.0"), 13, "version:1.4.1");
    const KeyPair stranger = make_key_pair("stranger");

    struct Case {
        const char* what;
        std::string signature;
        std::string served;
        std::string error;
    };
    // Each case spoils one thing and keeps the rest valid, so that its own message appears and not
    // that of an earlier check. In the last two signed cases the cryptography is correct and only
    // the version in the trusted comment decides: absent in one, 1.3.9 against the announced 1.4.0
    // in the other.
    const Case cases[] = {
        {"another key", sign(m_release, "version:1.4.0", stranger), bytes,
         "The update is signed with another key than the configured one."},
        {"changed bytes", good, changed, "The update signature does not match the downloaded file."},
        {"altered trusted comment", altered_comment, bytes,
         "The trusted comment of the update signature has been altered."},
        {"no version", sign(m_release, "timestamp:1764583200\tfile:release.tar.gz", m_key), bytes,
         "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
         "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."},
        {"another version", sign(m_release, "timestamp:1764583200 version:1.3.9", m_key), bytes,
         "The update was signed for version 1.3.9 but the update endpoint announced version 1.4.0. The endpoint "
         "response may have been tampered with to force installing a different release."},
        {"not a signature", "untrusted comment: x\nnot base64\n", bytes,
         "The update signature is not a valid minisign signature."},
    };
    for (const auto& c : cases) {
        publish("1.4.0", c.signature, c.served);
        const Status s = download_and_install(m_settings, offer());
        ASSERT_FALSE(s) << c.what;
        EXPECT_EQ(s.error(), c.error) << c.what;
        // Checked after each case, because the cases share one program folder and a package left
        // staged would distort the next.
        expect_nothing_installed();
    }
}

TEST_F(ZantroUpdater, ConfiguredKeyRefusesAReleaseSignedByAnotherKey) {
    // These settings keep the built-in public key, unlike m_settings, whose key SetUp replaced.
    auto product = updater_settings(build_app_context(kNoUpdaterAssets).config, m_program);
    ASSERT_TRUE(product) << product.error();
    EXPECT_EQ(product->feed_url, m_server.base_url() + kFeedPath);
    publish_signed("version:1.4.0");
    // The offer comes through m_settings, which reads the same feed, and only the installation
    // uses the built-in key. The refusal therefore comes from the key check.
    EXPECT_EQ(download_and_install(*product, offer()).error(),
              "The update is signed with another key than the configured one.");
    expect_nothing_installed();
}

TEST_F(ZantroUpdater, SignedPackagesThatWouldLeaveTheFolderAreRefused) {
    // Signed, so only the unpacking rules stand between them and the disk.
    const std::pair<const char*, const char*> cases[] = {
        {"dotdot", "The update package is not valid: a member path leaves the program folder."},
        {"absolute", "The update package is not valid: a member path leaves the program folder."},
        {"symlink", "The update package is not valid: it holds something other than files and folders."},
    };
    for (const auto& [kind, error] : cases) {
        // Each archive starts with a proper program file, so the refusal is due to the extra
        // member and not to a missing program.
        std::vector<Member> members = {{"vorlix-zantro", AE_IFREG, "#!/bin/sh\n", ""}};
        // kind is a plain pointer; converting one side to std::string compares the text and not
        // the addresses.
        if (kind == std::string("dotdot")) members.push_back({"../escaped.txt", AE_IFREG, "x", ""});
        if (kind == std::string("absolute")) members.push_back({"/tmp/zantro-absolute-escape.txt", AE_IFREG, "x", ""});
        if (kind == std::string("symlink")) members.push_back({"resources", AE_IFLNK, "", "/etc"});
        const fs::path archive = m_root / (std::string(kind) + ".tar.gz");
        write_tar_gz(archive, members);
        publish("1.4.0", sign(archive, "version:1.4.0", m_key), slurp(archive));
        EXPECT_EQ(download_and_install(m_settings, offer()).error(), error) << kind;
        expect_nothing_installed();
    }
    // A member named ../escaped.txt, unpacked in a folder beside the program, would land here.
    EXPECT_FALSE(fs::exists(m_root / "opt/escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/zantro-absolute-escape.txt"));

    // An intact, signed archive can still be unusable: without the program file, the swap would
    // leave nothing to start.
    const fs::path empty_tree = m_root / "empty-tree";
    spit(empty_tree / "readme.txt", "no program here");
    const fs::path no_program = m_root / "no-program.tar.gz";
    run("tar -czf " + quoted(no_program) + " -C " + quoted(empty_tree) + " .");
    publish("1.4.0", sign(no_program, "version:1.4.0", m_key), slurp(no_program));
    EXPECT_EQ(download_and_install(m_settings, offer()).error(),
              "The update package is not valid: it does not hold the program file vorlix-zantro.");
    expect_nothing_installed();

    const fs::path garbage = m_root / "garbage.tar.gz";
    spit(garbage, "this is not an archive at all");
    publish("1.4.0", sign(garbage, "version:1.4.0", m_key), slurp(garbage));
    const Status refused = download_and_install(m_settings, offer());
    ASSERT_FALSE(refused);
    // Only the start of the message is compared; what follows for an unreadable archive is left
    // open.
    EXPECT_TRUE(refused.error().starts_with("The update package is not valid: ")) << refused.error();
    expect_nothing_installed();
}

}  // namespace
}  // namespace zantro::config
