#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/storage/KeychainStoreBackend.h"
#include "tests/support/scratch/ScratchFolder.h"

namespace player {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class KeychainStoreBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = nimbra::testing::scratchFolderPath("store-backend");
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    uint32_t set(KeychainStoreBackend& store, const std::string& name, const std::string& data,
                 const std::string& hash = "") {
        return store.setItem(name, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                             bytesOf(hash));
    }

    fs::path root;
};

TEST_F(KeychainStoreBackendTest, SetReplacesGetCopiesAndAbsentItemsAreNoFailure) {
    KeychainStoreBackend store("dev.nimbra.tiles", "/unused/folder", root.string());
    std::vector<uint8_t> data, hash;
    bool found = true;
    EXPECT_EQ(0u, store.getItem("score", &data, &found, &hash));
    EXPECT_FALSE(found);
    EXPECT_EQ(0u, store.removeItem("score"));

    ASSERT_EQ(0u, set(store, "score", "first", "digest-1"));
    ASSERT_EQ(0u, set(store, "score", "second, longer"));
    ASSERT_EQ(0u, set(store, "empty", ""));
    ASSERT_EQ(0u, store.getItem("score", &data, &found, &hash));
    EXPECT_TRUE(found);
    EXPECT_EQ(bytesOf("second, longer"), data);
    // A set replaces the binding with the data.
    EXPECT_TRUE(hash.empty());
    ASSERT_EQ(0u, set(store, "score", "bound", "digest-2"));
    ASSERT_EQ(0u, store.getItem("score", &data, &found, &hash));
    EXPECT_EQ(bytesOf("digest-2"), hash);
    // A zero-length item exists with no data.
    ASSERT_EQ(0u, store.getItem("empty", &data, &found, &hash));
    EXPECT_TRUE(found);
    EXPECT_TRUE(data.empty());

    // The item is the keychain's generic password of the store's label.
    hostsec::Keychain::Query q;
    q.label = bytesOf(KeychainStoreBackend::kItemLabel);
    q.account = "score";
    hostsec::Keychain::Item item;
    ASSERT_EQ(hostsec::Keychain::kSuccess, store.keychain().copyMatching(q, &item));
    EXPECT_EQ("genp", item.itemClass);
    EXPECT_EQ(uint32_t(hostsec::Keychain::kAccessibleAfterFirstUnlockThisDeviceOnly), item.accessibility);
    EXPECT_EQ("/unused/folder", store.storeFolder());
}

TEST_F(KeychainStoreBackendTest, ResetDeletesTheStoresItemsOnly) {
    KeychainStoreBackend store("dev.nimbra.tiles", "", root.string());
    ASSERT_EQ(0u, set(store, "a", "1"));
    ASSERT_EQ(0u, set(store, "b", "2"));
    hostsec::Keychain::Item foreign;
    foreign.label = bytesOf("another label");
    foreign.account = "a";
    foreign.data = bytesOf("kept");
    ASSERT_EQ(hostsec::Keychain::kSuccess, store.keychain().add(foreign));

    EXPECT_EQ(0u, store.reset());
    std::vector<uint8_t> data, hash;
    bool found = true;
    for (const char* name : {"a", "b"}) {
        ASSERT_EQ(0u, store.getItem(name, &data, &found, &hash));
        EXPECT_FALSE(found) << name;
    }
    hostsec::Keychain::Query q;
    q.label = foreign.label;
    q.account = "a";
    hostsec::Keychain::Item read;
    ASSERT_EQ(hostsec::Keychain::kSuccess, store.keychain().copyMatching(q, &read));
    EXPECT_EQ(bytesOf("kept"), read.data);
    EXPECT_EQ(0u, store.reset());
}

TEST_F(KeychainStoreBackendTest, KeychainFailuresAreCodeOne) {
    KeychainStoreBackend store("dev.nimbra.tiles", "", root.string());
    ASSERT_EQ(0u, set(store, "a", "value"));
    // Another key: the item no longer opens, and nothing replaces it.
    std::fstream key(store.keychain().keyPath(), std::ios::in | std::ios::out | std::ios::binary);
    const char first = char(key.get());
    key.seekp(0);
    key.put(char(first ^ 0x01));
    key.close();
    std::vector<uint8_t> data, hash;
    bool found = false;
    EXPECT_EQ(1u, store.getItem("a", &data, &found, &hash));
    EXPECT_EQ(1u, set(store, "a", "other"));
    // A folder that cannot be made.
    KeychainStoreBackend nowhere("dev.nimbra.tiles", "", "/proc/no-keychain-here");
    EXPECT_EQ(1u, set(nowhere, "a", "value"));
    EXPECT_EQ(1u, nowhere.getItem("a", &data, &found, &hash));
    EXPECT_EQ(1u, nowhere.removeItem("a"));
    EXPECT_EQ(1u, nowhere.reset());
}

} // namespace
} // namespace player
