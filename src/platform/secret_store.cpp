#include "platform/secret_store.h"

#include "common/handle.h"
#include "platform/data_folders.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zantro::platform {

namespace {

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(kKeyBytes == 32);

// Holds the key in locked memory and wipes it when it goes out of scope.
class SecretKey {
public:
    SecretKey() { sodium_mlock(m_bytes.data(), m_bytes.size()); }
    ~SecretKey() { sodium_munlock(m_bytes.data(), m_bytes.size()); }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }

private:
    std::array<unsigned char, kKeyBytes> m_bytes{};
};

Error os_error(std::string_view what) { return make_error(std::string(what) + ": " + std::strerror(errno)); }

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A folder or file is private when it is ours and nobody else has any access.
bool is_private(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.lexically_normal();
    auto f = folder.lexically_normal();
    auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

// Opens the key folder, creating it (and missing parents) private to the
// user. An existing folder that is not private is refused, not repaired.
Result<Fd> open_key_folder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::path parent = folder.parent_path();
    if (!std::filesystem::exists(parent, ignored)) {
        std::filesystem::create_directories(parent, ignored);
        if (ignored) return make_error("Cannot create the configuration folder: " + ignored.message());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error("Cannot create the key folder");
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return os_error("Cannot open the key folder");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return os_error("Cannot inspect the key folder");
    if (!is_private(info)) return make_error("The key folder is not private to this user.");
    return fd;
}

// Reads an existing key file; refuses one that is not a private regular file
// of exactly the key's size.
Status read_key(int folder, SecretKey& key) {
    Fd fd(::openat(folder, std::string(kSecretKeyFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return os_error("Cannot open the key file");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return os_error("Cannot inspect the key file");
    if (!S_ISREG(info.st_mode) || !is_private(info)) return make_error("The key file is not private to this user.");
    if (info.st_size != static_cast<off_t>(kKeyBytes)) return make_error("The key file has the wrong size.");
    std::size_t got = 0;
    while (got < kKeyBytes) {
        ssize_t n = ::read(fd.get(), key.data() + got, kKeyBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return make_error("Cannot read the key file.");
        got += static_cast<std::size_t>(n);
    }
    return {};
}

// Makes a new key file. The key is written to a private temporary file and
// linked to its final name, which fails when another process made the key
// first: the key that won is then read, so two first uses never end up with
// two different keys.
Status create_key(int folder) {
    SecretKey fresh;
    randombytes_buf(fresh.data(), kKeyBytes);
    std::array<unsigned char, 8> tag{};
    randombytes_buf(tag.data(), tag.size());
    std::string temporary = "." + std::string(kSecretKeyFile) + ".";
    for (unsigned char c : tag) temporary += "0123456789abcdef"[c & 15];
    temporary += ".tmp";

    Fd fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return os_error("Cannot create the key file");
    bool written = ::write(fd.get(), fresh.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes) &&
                   ::fsync(fd.get()) == 0;
    fd.reset();
    int linked = written ? ::linkat(folder, temporary.c_str(), folder, std::string(kSecretKeyFile).c_str(), 0) : -1;
    int link_error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    if (!written) return make_error("Cannot write the key file.");
    if (linked != 0 && link_error != EEXIST) {
        errno = link_error;
        return os_error("Cannot install the key file");
    }
    ::fsync(folder);
    return {};
}

enum class KeyUse { create_if_missing, existing_only };

Status load_key(SecretKey& key, KeyUse use) {
    if (!sodium_ready()) return make_error("The cryptography library is unavailable.");
    auto path = secret_key_path();
    if (!path) return std::move(path).take_error();
    auto folder = open_key_folder(path->parent_path());
    if (!folder) return std::move(folder).take_error();
    Status read = read_key(folder->get(), key);
    if (read || use == KeyUse::existing_only) return read;
    struct stat info {};
    if (::fstatat(folder->get(), std::string(kSecretKeyFile).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // Another first use may have made the key since the read above; one
        // that is present but unusable is never replaced.
        return read_key(folder->get(), key);
    }
    if (Status created = create_key(folder->get()); !created) return created;
    return read_key(folder->get(), key);
}

}  // namespace

Result<std::filesystem::path> secret_key_path() {
    auto root = user_config_root();
    if (!root) return std::move(root).take_error();
    std::filesystem::path path = *root / kSecretKeyFolder / kSecretKeyFile;
    // The page may read below the application data folder; a key there would
    // sit beside the secrets it protects.
    if (auto data = app_data_folder(); data && lies_inside(path, *data)) {
        return make_error("The key folder lies inside the application data folder.");
    }
    return path;
}

Result<std::vector<std::uint8_t>> seal_secret(std::span<const std::uint8_t> plain) {
    SecretKey key;
    if (Status loaded = load_key(key, KeyUse::create_if_missing); !loaded) return std::move(loaded).take_error();
    std::vector<std::uint8_t> sealed(kNonceBytes + kTagBytes + plain.size());
    randombytes_buf(sealed.data(), kNonceBytes);
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kNonceBytes, nullptr, plain.data(),
                                                   plain.size(), nullptr, 0, nullptr, sealed.data(),
                                                   key.data()) != 0) {
        return make_error("Encryption failed.");
    }
    return sealed;
}

Result<std::vector<std::uint8_t>> open_secret(std::span<const std::uint8_t> sealed) {
    if (sealed.size() < kNonceBytes + kTagBytes) return make_error("The sealed secret is too short.");
    SecretKey key;
    if (Status loaded = load_key(key, KeyUse::existing_only); !loaded) return std::move(loaded).take_error();
    std::vector<std::uint8_t> plain(sealed.size() - kNonceBytes - kTagBytes);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, sealed.data() + kNonceBytes,
                                                   sealed.size() - kNonceBytes, nullptr, 0, sealed.data(),
                                                   key.data()) != 0) {
        return make_error("The sealed secret does not verify.");
    }
    return plain;
}

}  // namespace zantro::platform
