#include "host/security/HostKeychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/security/HostSecCrypto.h"
#include "host/security/HostSecRandom.h"

namespace hostsec {

std::mutex Keychain::mutex_;

// An item as the file keeps it: the attributes in the clear, the data and
// the bound digest sealed together.
struct Keychain::Sealed {
    std::string itemClass;
    std::vector<uint8_t> label;
    std::string account;
    uint32_t accessibility = 0;
    uint8_t nonce[kAesGcmNonceLength] = {};
    std::vector<uint8_t> ciphertext;
    uint8_t tag[kAesGcmTagLength] = {};
};

namespace {

constexpr char kMagic[4] = {'N', 'K', 'C', '1'};

void putWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(value >> (8 * i)));
}

void putRun(std::vector<uint8_t>& out, const void* bytes, size_t length) {
    putWord(out, uint32_t(length));
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + length);
}

// Reads the file's fields with every length checked against what is left.
class FieldReader {
public:
    explicit FieldReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool word(uint32_t* out) {
        if (bytes_.size() - at_ < 4) return false;
        *out = 0;
        for (int i = 0; i < 4; i++) *out |= uint32_t(bytes_[at_ + size_t(i)]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool fixed(void* out, size_t length) {
        if (bytes_.size() - at_ < length) return false;
        std::memcpy(out, bytes_.data() + at_, length);
        at_ += length;
        return true;
    }
    template <typename Container>
    bool run(Container* out) {
        uint32_t length = 0;
        if (!word(&length) || bytes_.size() - at_ < length) return false;
        out->assign(bytes_.begin() + std::ptrdiff_t(at_), bytes_.begin() + std::ptrdiff_t(at_ + length));
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// The whole file; false when it cannot be read (absent sets *missing).
bool readWhole(const std::string& path, std::vector<uint8_t>* out, bool* missing) {
    *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *missing = errno == ENOENT;
        return false;
    }
    out->clear();
    uint8_t buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out->insert(out->end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

// A new 0600 file beside path holding the bytes, synced; its path, or
// empty when it could not be written (nothing is left behind).
std::string writeTemporary(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string name = path + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::string();
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.c_str());
        return std::string();
    }
    return name;
}

std::string hexOf(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; i++) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Holds the cross-process lock of the folder while it lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

Keychain::Keychain(std::string applicationId, std::string root)
    : applicationId_(std::move(applicationId)), root_(root.empty() ? defaultRoot() : std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string Keychain::defaultRoot() {
    const char* root = std::getenv("NIMBRA_KEYCHAIN_ROOT");
    if (root && *root) return root;
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    return base + "/nimbra/keychain";
}

std::string Keychain::itemsPath() const {
    Sha256Context hash;
    hash.update(applicationId_.data(), applicationId_.size());
    uint8_t digest[Sha256Context::kDigestLength];
    hash.finish(digest);
    return root_ + "/" + hexOf(digest, sizeof digest) + ".items";
}

std::string Keychain::keyPath() const {
    return root_ + "/key";
}

bool Keychain::ensureFolder() {
    if (root_.empty() || root_[0] != '/') return false;
    for (size_t slash = root_.find('/', 1);; slash = root_.find('/', slash + 1)) {
        const std::string part = root_.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (::lstat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(root_.c_str(), 0700) == 0;
}

int32_t Keychain::loadKey(std::vector<uint8_t>* key, bool create) {
    bool missing = false;
    if (readWhole(keyPath(), key, &missing)) return key->size() == kAesGcmKeyLength ? kSuccess : kDecodeError;
    if (!missing) return kIoError;
    if (!create) return kItemNotFound;
    std::vector<uint8_t> fresh(kAesGcmKeyLength);
    if (copyRandomBytes(fresh.size(), fresh.data()) != 0) return kIoError;
    const std::string temporary = writeTemporary(keyPath(), fresh);
    const bool linked = !temporary.empty() && ::link(temporary.c_str(), keyPath().c_str()) == 0;
    const int linkError = errno;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    wipe(fresh.data(), fresh.size());
    if (!linked && linkError != EEXIST) return kIoError;
    // Made now, or by another process first: the file's key is the one.
    if (!readWhole(keyPath(), key, &missing)) return kIoError;
    return key->size() == kAesGcmKeyLength ? kSuccess : kDecodeError;
}

int32_t Keychain::load(std::vector<Sealed>* items) {
    items->clear();
    std::vector<uint8_t> bytes;
    bool missing = false;
    if (!readWhole(itemsPath(), &bytes, &missing)) return missing ? kSuccess : kIoError;
    FieldReader in(bytes);
    char magic[4];
    uint32_t count = 0;
    if (!in.fixed(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !in.word(&count)) return kDecodeError;
    for (uint32_t i = 0; i < count; i++) {
        Sealed item;
        if (!in.run(&item.itemClass) || !in.run(&item.label) || !in.run(&item.account) ||
            !in.word(&item.accessibility) || !in.fixed(item.nonce, sizeof item.nonce) ||
            !in.run(&item.ciphertext) || !in.fixed(item.tag, sizeof item.tag))
            return kDecodeError;
        items->push_back(std::move(item));
    }
    return in.atEnd() ? kSuccess : kDecodeError;
}

int32_t Keychain::store(const std::vector<Sealed>& items) {
    std::vector<uint8_t> bytes(kMagic, kMagic + 4);
    putWord(bytes, uint32_t(items.size()));
    for (const Sealed& item : items) {
        putRun(bytes, item.itemClass.data(), item.itemClass.size());
        putRun(bytes, item.label.data(), item.label.size());
        putRun(bytes, item.account.data(), item.account.size());
        putWord(bytes, item.accessibility);
        bytes.insert(bytes.end(), item.nonce, item.nonce + sizeof item.nonce);
        putRun(bytes, item.ciphertext.data(), item.ciphertext.size());
        bytes.insert(bytes.end(), item.tag, item.tag + sizeof item.tag);
    }
    const std::string temporary = writeTemporary(itemsPath(), bytes);
    if (temporary.empty()) return kIoError;
    if (::rename(temporary.c_str(), itemsPath().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return kIoError;
    }
    return kSuccess;
}

std::vector<uint8_t> Keychain::associatedData(const Sealed& sealed) const {
    std::vector<uint8_t> aad;
    putRun(aad, applicationId_.data(), applicationId_.size());
    putRun(aad, sealed.itemClass.data(), sealed.itemClass.size());
    putRun(aad, sealed.label.data(), sealed.label.size());
    putRun(aad, sealed.account.data(), sealed.account.size());
    putWord(aad, sealed.accessibility);
    return aad;
}

int32_t Keychain::seal(const Item& item, const std::vector<uint8_t>& key, Sealed* out) const {
    out->itemClass = item.itemClass;
    out->label = item.label;
    out->account = item.account;
    out->accessibility = item.accessibility;
    // The digest's length, the digest, then the data.
    std::vector<uint8_t> plain;
    putRun(plain, item.applicationHash.data(), item.applicationHash.size());
    plain.insert(plain.end(), item.data.begin(), item.data.end());
    out->ciphertext.assign(plain.size(), 0);
    const std::vector<uint8_t> aad = associatedData(*out);
    const bool ok = copyRandomBytes(sizeof out->nonce, out->nonce) == 0 &&
                    aesGcmSeal(key.data(), out->nonce, aad.data(), aad.size(), plain.data(), plain.size(),
                               out->ciphertext.data(), out->tag) == 1;
    wipe(plain.data(), plain.size());
    return ok ? kSuccess : kIoError;
}

int32_t Keychain::open(const Sealed& sealed, const std::vector<uint8_t>& key, Item* out) const {
    std::vector<uint8_t> plain(sealed.ciphertext.size());
    const std::vector<uint8_t> aad = associatedData(sealed);
    if (aesGcmOpen(key.data(), sealed.nonce, aad.data(), aad.size(), sealed.ciphertext.data(),
                   sealed.ciphertext.size(), sealed.tag, plain.data()) != 1)
        return kDecodeError;
    FieldReader in(plain);
    std::vector<uint8_t> hash;
    if (!in.run(&hash)) {
        wipe(plain.data(), plain.size());
        return kDecodeError;
    }
    const size_t dataAt = 4 + hash.size();
    out->itemClass = sealed.itemClass;
    out->label = sealed.label;
    out->account = sealed.account;
    out->accessibility = sealed.accessibility;
    out->applicationHash = std::move(hash);
    out->data.assign(plain.begin() + std::ptrdiff_t(dataAt), plain.end());
    wipe(plain.data(), plain.size());
    return kSuccess;
}

bool Keychain::matches(const Sealed& sealed, const Query& query) {
    return sealed.itemClass == query.itemClass && sealed.label == query.label &&
           (!query.account || sealed.account == *query.account);
}

int32_t Keychain::copyMatching(const Query& query, Item* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureFolder()) return kIoError;
    FolderLock lock(root_);
    if (!lock.held()) return kIoError;
    std::vector<Sealed> items;
    if (const int32_t status = load(&items); status != kSuccess) return status;
    for (const Sealed& sealed : items) {
        if (!matches(sealed, query)) continue;
        std::vector<uint8_t> key;
        const int32_t status = loadKey(&key, false);
        // Items without their key cannot be opened.
        if (status != kSuccess) return status == kItemNotFound ? kDecodeError : status;
        const int32_t opened = open(sealed, key, out);
        wipe(key.data(), key.size());
        return opened;
    }
    return kItemNotFound;
}

int32_t Keychain::add(const Item& item) {
    if (item.itemClass.empty()) return kParameterError;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureFolder()) return kIoError;
    FolderLock lock(root_);
    if (!lock.held()) return kIoError;
    std::vector<Sealed> items;
    if (const int32_t status = load(&items); status != kSuccess) return status;
    Query same{item.itemClass, item.label, item.account};
    for (const Sealed& sealed : items)
        if (matches(sealed, same)) return kDuplicateItem;
    std::vector<uint8_t> key;
    if (const int32_t status = loadKey(&key, true); status != kSuccess) return status;
    Sealed sealed;
    const int32_t status = seal(item, key, &sealed);
    wipe(key.data(), key.size());
    if (status != kSuccess) return status;
    items.push_back(std::move(sealed));
    return store(items);
}

int32_t Keychain::update(const Query& query, const std::vector<uint8_t>& data,
                         const std::vector<uint8_t>& applicationHash) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureFolder()) return kIoError;
    FolderLock lock(root_);
    if (!lock.held()) return kIoError;
    std::vector<Sealed> items;
    if (const int32_t status = load(&items); status != kSuccess) return status;
    std::vector<uint8_t> key;
    bool found = false;
    for (Sealed& sealed : items) {
        if (!matches(sealed, query)) continue;
        if (!found) {
            if (const int32_t status = loadKey(&key, false); status != kSuccess)
                return status == kItemNotFound ? kDecodeError : status;
            found = true;
        }
        // The item must open under the key before it is replaced: one
        // sealed under another key stays as it was.
        Item item;
        if (const int32_t status = open(sealed, key, &item); status != kSuccess) {
            wipe(key.data(), key.size());
            return status;
        }
        wipe(item.data.data(), item.data.size());
        item.data = data;
        item.applicationHash = applicationHash;
        const int32_t status = seal(item, key, &sealed);
        wipe(item.data.data(), item.data.size());
        if (status != kSuccess) {
            wipe(key.data(), key.size());
            return status;
        }
    }
    wipe(key.data(), key.size());
    return found ? store(items) : kItemNotFound;
}

int32_t Keychain::remove(const Query& query) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureFolder()) return kIoError;
    FolderLock lock(root_);
    if (!lock.held()) return kIoError;
    std::vector<Sealed> items;
    if (const int32_t status = load(&items); status != kSuccess) return status;
    const size_t before = items.size();
    std::erase_if(items, [&](const Sealed& sealed) { return matches(sealed, query); });
    if (items.size() == before) return kItemNotFound;
    return store(items);
}

} // namespace hostsec
