// The keychain of the security stand-in: generic-password items (class,
// label, account, data, accessibility, and the digest of the application
// an item is bound to) kept for each application id in a folder of the
// user's data outside any application's sandbox: NIMBRA_KEYCHAIN_ROOT when
// set, else $XDG_DATA_HOME/nimbra/keychain (~/.local/share when unset).
//
// A file of the folder is no keychain: so that nothing is kept in the
// clear, each item's data (and its bound digest) is sealed with AES-256-GCM
// under a random 256-bit key made at first use and kept in the folder's
// "key" file; the application id, class, label, account and accessibility
// are the associated data, so an item moved to another application or
// account does not open. Folders are 0700, files 0600, and every write goes
// to a temporary file renamed into place. An item's account is data of the
// item, never part of a path: each application's items are one file named
// by the SHA-256 of its id.
//
// Calls answer the keychain's status codes: 0, kItemNotFound, or a failure
// (the items file or the key unreadable, an item that does not open, a
// write that failed). A failure changes nothing that was stored.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostsec {

class Keychain {
public:
    static constexpr int32_t kSuccess = 0;
    static constexpr int32_t kItemNotFound = -25300;
    static constexpr int32_t kDuplicateItem = -25299;
    static constexpr int32_t kParameterError = -50;
    static constexpr int32_t kIoError = -36;
    // An item sealed under another key, or altered.
    static constexpr int32_t kDecodeError = -26275;

    static constexpr const char* kClassGenericPassword = "genp";
    enum Accessibility : uint32_t {
        kAccessibleWhenUnlocked = 1,
        kAccessibleAfterFirstUnlock = 2,
        kAccessibleAfterFirstUnlockThisDeviceOnly = 3,
    };

    struct Item {
        std::string itemClass = kClassGenericPassword;
        std::vector<uint8_t> label;
        std::string account;
        std::vector<uint8_t> data;
        uint32_t accessibility = kAccessibleAfterFirstUnlockThisDeviceOnly;
        // Empty: not bound to an application digest.
        std::vector<uint8_t> applicationHash;
    };
    // An item matches when its class and label are these, and its account
    // too when one is given.
    struct Query {
        std::string itemClass = kClassGenericPassword;
        std::vector<uint8_t> label;
        std::optional<std::string> account;
    };

    // The items of one application, under root (empty: defaultRoot()).
    explicit Keychain(std::string applicationId, std::string root = std::string());

    // NIMBRA_KEYCHAIN_ROOT, else $XDG_DATA_HOME/nimbra/keychain.
    static std::string defaultRoot();
    const std::string& root() const { return root_; }
    // The file that holds this application's items.
    std::string itemsPath() const;
    std::string keyPath() const;

    // The first matching item, its data opened.
    int32_t copyMatching(const Query& query, Item* out);
    // kDuplicateItem when an item of its class, label and account exists.
    int32_t add(const Item& item);
    // Replaces the data and the bound digest of every matching item.
    int32_t update(const Query& query, const std::vector<uint8_t>& data,
                   const std::vector<uint8_t>& applicationHash);
    // Deletes every matching item; kItemNotFound when none matched.
    int32_t remove(const Query& query);

private:
    struct Sealed;
    int32_t load(std::vector<Sealed>* items);
    int32_t store(const std::vector<Sealed>& items);
    int32_t loadKey(std::vector<uint8_t>* key, bool create);
    int32_t seal(const Item& item, const std::vector<uint8_t>& key, Sealed* out) const;
    int32_t open(const Sealed& sealed, const std::vector<uint8_t>& key, Item* out) const;
    std::vector<uint8_t> associatedData(const Sealed& sealed) const;
    static bool matches(const Sealed& sealed, const Query& query);
    bool ensureFolder();

    std::string applicationId_;
    std::string root_;
    // Calls of one process one at a time; processes by a lock on the file.
    static std::mutex mutex_;
};

} // namespace hostsec
