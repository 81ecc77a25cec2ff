#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/security/HostKeychain.h"
#include "tests/support/scratch/ScratchFolder.h"

namespace hostsec {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

mode_t modeOf(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class HostKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = nimbra::testing::scratchFolderPath("keychain-test");
        fs::remove_all(root);
        // The folder itself is made by the keychain, with its parents.
        root /= "nested/keychain";
    }
    void TearDown() override { fs::remove_all(root.parent_path().parent_path()); }

    Keychain::Item item(const std::string& account, const std::string& data, const std::string& hash = "") {
        Keychain::Item it;
        it.label = bytesOf("Corvane.APS");
        it.account = account;
        it.data = bytesOf(data);
        it.applicationHash = bytesOf(hash);
        return it;
    }
    Keychain::Query query(const std::string& account) {
        Keychain::Query q;
        q.label = bytesOf("Corvane.APS");
        q.account = account;
        return q;
    }

    fs::path root;
};

TEST_F(HostKeychainTest, ItemsAreSealedInPrivateFilesAndReadBack) {
    Keychain keychain("dev.nimbra.tiles", root.string());
    const std::string secret = "hunter2-secret-value-0123456789";
    ASSERT_EQ(Keychain::kSuccess, keychain.add(item("password", secret, "digest-of-the-app")));
    EXPECT_EQ(Keychain::kDuplicateItem, keychain.add(item("password", "other")));
    ASSERT_EQ(Keychain::kSuccess, keychain.update(query("password"), bytesOf(secret + "!"), {}));

    Keychain::Item read;
    ASSERT_EQ(Keychain::kSuccess, keychain.copyMatching(query("password"), &read));
    EXPECT_EQ(bytesOf(secret + "!"), read.data);
    EXPECT_TRUE(read.applicationHash.empty());
    EXPECT_EQ("password", read.account);
    EXPECT_EQ(uint32_t(Keychain::kAccessibleAfterFirstUnlockThisDeviceOnly), read.accessibility);
    EXPECT_EQ(Keychain::kItemNotFound, keychain.copyMatching(query("absent"), &read));

    // Nothing stored is in the clear, neither data nor the digest, in any
    // file of the folder; files 0600, the folder 0700, no temporary left.
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        files++;
        const std::vector<uint8_t> bytes = fileBytes(entry.path());
        EXPECT_FALSE(contains(bytes, bytesOf("hunter2"))) << entry.path();
        EXPECT_FALSE(contains(bytes, bytesOf("digest-of-the-app"))) << entry.path();
        EXPECT_EQ(0600u, modeOf(entry.path())) << entry.path();
    }
    EXPECT_EQ(2u, files);
    EXPECT_EQ(0600u, modeOf(keychain.keyPath()));
    EXPECT_EQ(32u, fs::file_size(keychain.keyPath()));
    EXPECT_EQ(0700u, modeOf(root));
}

TEST_F(HostKeychainTest, AnItemSealedUnderAnotherKeyDoesNotOpenAndStaysAsItWas) {
    Keychain keychain("dev.nimbra.tiles", root.string());
    ASSERT_EQ(Keychain::kSuccess, keychain.add(item("a", "first value")));
    std::vector<uint8_t> key = fileBytes(keychain.keyPath());
    key[0] ^= 1;
    writeFile(keychain.keyPath(), key);
    const std::vector<uint8_t> before = fileBytes(keychain.itemsPath());

    Keychain::Item read;
    EXPECT_EQ(Keychain::kDecodeError, keychain.copyMatching(query("a"), &read));
    EXPECT_TRUE(read.data.empty());
    EXPECT_EQ(Keychain::kDecodeError, keychain.update(query("a"), bytesOf("second"), {}));
    EXPECT_EQ(before, fileBytes(keychain.itemsPath()));

    // An altered byte of the sealed data does not open either.
    key[0] ^= 1;
    writeFile(keychain.keyPath(), key);
    std::vector<uint8_t> altered = before;
    altered[altered.size() - 20] ^= 0x40;
    writeFile(keychain.itemsPath(), altered);
    EXPECT_EQ(Keychain::kDecodeError, keychain.copyMatching(query("a"), &read));
}

TEST_F(HostKeychainTest, ApplicationsKeepTheirItemsApart) {
    Keychain first("dev.nimbra.first", root.string());
    Keychain second("dev.nimbra.second", root.string());
    ASSERT_EQ(Keychain::kSuccess, first.add(item("shared name", "first's")));
    Keychain::Item read;
    EXPECT_EQ(Keychain::kItemNotFound, second.copyMatching(query("shared name"), &read));
    ASSERT_EQ(Keychain::kSuccess, second.add(item("shared name", "second's")));
    Keychain::Query everything;
    everything.label = bytesOf("Corvane.APS");
    EXPECT_EQ(Keychain::kSuccess, second.remove(everything));
    ASSERT_EQ(Keychain::kSuccess, first.copyMatching(query("shared name"), &read));
    EXPECT_EQ(bytesOf("first's"), read.data);

    // A file of one application's items put in the other's place does not
    // open there: the application id is sealed with each item.
    fs::copy_file(first.itemsPath(), second.itemsPath(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(Keychain::kDecodeError, second.copyMatching(query("shared name"), &read));
}

TEST_F(HostKeychainTest, NamesAreDataAndDamagedFilesAreRefusedNotReplaced) {
    Keychain keychain("../../outside", root.string());
    for (const std::string name : {"../../escape", "a/b", "", "\xC3\xA9t\xC3\xA9"})
        ASSERT_EQ(Keychain::kSuccess, keychain.add(item(name, "v:" + name))) << name;
    // Only the key and the one items file, inside the folder.
    size_t files = 0;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(root.parent_path().parent_path())) {
        if (entry.is_regular_file()) {
            files++;
            EXPECT_EQ(root, entry.path().parent_path());
        }
    }
    EXPECT_EQ(2u, files);
    Keychain::Item read;
    ASSERT_EQ(Keychain::kSuccess, keychain.copyMatching(query("a/b"), &read));
    EXPECT_EQ(bytesOf("v:a/b"), read.data);

    // A truncated file: every call fails, and nothing overwrites it.
    std::vector<uint8_t> bytes = fileBytes(keychain.itemsPath());
    bytes.resize(bytes.size() - 3);
    writeFile(keychain.itemsPath(), bytes);
    EXPECT_EQ(Keychain::kDecodeError, keychain.copyMatching(query("a/b"), &read));
    EXPECT_EQ(Keychain::kDecodeError, keychain.add(item("new", "x")));
    EXPECT_EQ(Keychain::kDecodeError, keychain.remove(query("a/b")));
    EXPECT_EQ(bytes, fileBytes(keychain.itemsPath()));
}

TEST(HostKeychainRootTest, TheRootComesFromTheEnvironment) {
    ::setenv("NIMBRA_KEYCHAIN_ROOT", "/tmp/chosen-root", 1);
    EXPECT_EQ("/tmp/chosen-root", Keychain::defaultRoot());
    ::unsetenv("NIMBRA_KEYCHAIN_ROOT");
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ("/srv/data/nimbra/keychain", Keychain::defaultRoot());
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace hostsec
