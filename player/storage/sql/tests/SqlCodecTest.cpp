// Keyed databases through the codec layer: the key rule, the page layout
// (checked by an independent decryptor), wrong keys and tampered pages,
// re-keying and its interruption, and crashes inside a transaction.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/storage/sql/SqlEngineConnection.h"
#include "player/storage/sql/SqlErrorDetail.h"
#include "player/storage/sql/SqlPageCodec.h"
#include "player/storage/sql/tests/SqlTestSupport.h"
#include "tests/support/peer/Peer.h"

namespace player::sql {
namespace {

using testing::SqlFolderTest;

const uint8_t kKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                          0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
const uint8_t kOtherKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr const char* kMarker = "MARKER-7f3a9c-plain-text";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string hex(const uint8_t* key, size_t n) {
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", key[i]);
        out += b;
    }
    return out;
}

int openKeyed(SqlEngineConnection& conn, const std::string& path, const uint8_t* key, size_t n) {
    return conn.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, key, n);
}

void fill(SqlEngineConnection& conn, int rows) {
    ASSERT_EQ(
        conn.exec("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT); CREATE INDEX IF NOT EXISTS "
                  "tv ON t(v)"),
        SQLITE_OK);
    ASSERT_EQ(conn.exec("BEGIN"), SQLITE_OK);
    for (int i = 0; i < rows; i++) {
        ASSERT_EQ(conn.exec("INSERT INTO t(v) VALUES ('" + std::string(kMarker) + "-" + std::to_string(i) +
                            "' || hex(randomblob(40)))"),
                  SQLITE_OK);
    }
    ASSERT_EQ(conn.exec("COMMIT"), SQLITE_OK);
}

class SqlCodecTest : public SqlFolderTest {
protected:
    // Decrypts the file with the outside decryptor and checks it with the
    // sqlite3 shell's integrity check.
    void expectDecryptsCleanly(const std::string& file, const uint8_t* key, size_t n) {
        std::string plain = file + ".plain";
        std::string cmd = nimbra::test::python3() + " " SQL_TEST_SOURCE_DIR "/sql_codec_decrypt.py " +
                          hex(key, n) + " '" + file + "' '" + plain + "' > /dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0) << "decryptor refused " << file;
        EXPECT_EQ(shell(plain, "PRAGMA integrity_check"), "ok\n");
        std::filesystem::remove(plain);
    }

    // No file of the folder holds the marker in the clear.
    void expectNoPlainMarker() {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_EQ(readAll(entry.path().string()).find(kMarker), std::string::npos) << entry.path();
        }
    }
};

// A child made by fork draws its own nonces: the parent's next nonce and
// the child's first differ, though both come after the parent drew a pool.
TEST(SqlPageCodecTest, AForkedChildTakesNoNonceOfItsParent) {
    SqlCodecKey key;
    key.set(kKey, 16);
    constexpr int kSize = 1024, kReserved = SqlPageCodec::kReservedBytes;
    const std::vector<uint8_t> plain(kSize, 0x5A);
    std::vector<uint8_t> page(kSize);
    auto nonceOfNextPage = [&] {
        SqlPageCodec::encode(key, plain.data(), page.data(), kSize, kReserved, 2);
        return std::vector<uint8_t>(page.end() - 16, page.end());
    };
    const std::vector<uint8_t> first = nonceOfNextPage();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<uint8_t> nonce = nonceOfNextPage();
        _exit(write(pipe[1], nonce.data(), nonce.size()) == ssize_t(nonce.size()) ? 0 : 1);
    }
    close(pipe[1]);
    std::vector<uint8_t> fromChild(16);
    EXPECT_EQ(read(pipe[0], fromChild.data(), fromChild.size()), 16);
    close(pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<uint8_t> second = nonceOfNextPage();
    EXPECT_NE(first, second);
    EXPECT_NE(fromChild, second);
    EXPECT_NE(fromChild, first);
}

// Each set of units this processor has, from the library's cipher up to the
// widest, one at a time: every path the codec may take elsewhere runs here.
std::vector<SqlCodecUnits> unitsOfThisProcessor() {
    std::vector<SqlCodecUnits> all;
    for (auto units : {SqlCodecUnits::Library, SqlCodecUnits::Narrow, SqlCodecUnits::Wide})
        if (units <= sqlCodecUnitsAvailable()) all.push_back(units);
    return all;
}

// A key made under a cap of the units, the cap lifted again after.
struct CappedKey {
    explicit CappedKey(SqlCodecUnits units) : before(capSqlCodecUnits(units)) {
        key.set(kKey, 16);
        EXPECT_EQ(int(key.units()), int(units));
    }
    ~CappedKey() { capSqlCodecUnits(before); }
    SqlCodecUnits before;
    SqlCodecKey key;
};

// The counter-mode helper against the cipher's single blocks on each set of
// units: every block count of the groups it runs in, a start block past 0,
// in place and into another buffer, and a counter that wraps in its 16 bits.
TEST(SqlPageCodecTest, CounterModeMatchesTheBlockCipher) {
    for (auto units : unitsOfThisProcessor()) {
        SCOPED_TRACE("units " + std::to_string(int(units)));
        CappedKey capped(units);
        const SqlCodecKey& key = capped.key;
        uint8_t nonce[16];
        for (int i = 0; i < 16; i++) nonce[i] = uint8_t(0x30 + i);
        nonce[4] = 0xfa; // 0xfffa: the counter wraps at block 6
        nonce[5] = 0xff;
        std::vector<uint8_t> in(16 * 260);
        for (size_t i = 0; i < in.size(); i++) in[i] = uint8_t(i * 7 + 3);
        for (size_t first : {size_t(0), size_t(3)}) {
            for (size_t blocks : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(8), size_t(15),
                                  size_t(37), size_t(69), size_t(254)}) {
                std::vector<uint8_t> expected(blocks * 16);
                for (size_t k = 0; k < blocks; k++) {
                    uint8_t counter[16];
                    memcpy(counter, nonce, 16);
                    const auto v = uint16_t(0xfffa + first + k);
                    counter[4] = uint8_t(v & 0xff);
                    counter[5] = uint8_t(v >> 8);
                    key.encryptBlocks(counter, expected.data() + 16 * k, 1);
                    for (int j = 0; j < 16; j++) expected[16 * k + j] ^= in[16 * k + j];
                }
                std::vector<uint8_t> out(blocks * 16);
                key.counterXor(nonce, first, in.data(), out.data(), blocks);
                EXPECT_EQ(out, expected) << first << " + " << blocks;
                std::vector<uint8_t> inPlace(in.begin(), in.begin() + blocks * 16);
                key.counterXor(nonce, first, inPlace.data(), inPlace.data(), blocks);
                EXPECT_EQ(inPlace, expected) << first << " + " << blocks << " in place";
            }
        }
    }
}

// MACs computed side by side and pages coded in batches give the bytes one
// chain and one page at a time give, for every batch size and remainder.
TEST(SqlPageCodecTest, PagesCodedTogetherMatchOneByOne) {
    // The AES-128 known answer (FIPS-197 C.1): a MAC of no data is E(nonce).
    uint8_t fipsKey[16], fipsPlain[16], fipsOut[16];
    for (int i = 0; i < 16; i++) {
        fipsKey[i] = uint8_t(i);
        fipsPlain[i] = uint8_t(i * 0x11);
    }
    SqlCodecKey fips;
    fips.set(fipsKey, 16);
    const uint8_t* fipsNonce = fipsPlain;
    uint8_t* fipsDest = fipsOut;
    fips.macMany(&fipsNonce, 0, &fipsNonce, &fipsDest, 1);
    EXPECT_EQ(hex(fipsOut, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");

    for (auto units : unitsOfThisProcessor()) {
        SCOPED_TRACE("units " + std::to_string(int(units)));
        CappedKey capped(units);
        const SqlCodecKey& key = capped.key;
        constexpr int kPage = 4096, kReserved = SqlPageCodec::kReservedBytes;
        constexpr size_t kUsable = kPage - kReserved;
        uint32_t seed = 12345;
        auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 24); };
        for (size_t count : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(8), size_t(11), size_t(16),
                             size_t(19), size_t(35)}) {
            std::vector<std::vector<uint8_t>> plain(count, std::vector<uint8_t>(kPage)), stored = plain;
            std::vector<const uint8_t*> in, nonces;
            std::vector<uint8_t*> out, pages;
            std::vector<uint32_t> numbers;
            std::vector<std::array<uint8_t, 16>> nonceBytes(count), macs(count);
            std::vector<uint8_t*> macOut;
            for (size_t i = 0; i < count; i++) {
                for (auto& b : plain[i]) b = next();
                for (auto& b : nonceBytes[i]) b = next();
                in.push_back(plain[i].data());
                out.push_back(stored[i].data());
                pages.push_back(stored[i].data());
                nonces.push_back(nonceBytes[i].data());
                macOut.push_back(macs[i].data());
                numbers.push_back(uint32_t(i + 1));
            }
            key.macMany(in.data(), kUsable, nonces.data(), macOut.data(), count);
            for (size_t i = 0; i < count; i++) {
                uint8_t one[16];
                key.mac(plain[i].data(), kUsable, nonceBytes[i].data(), one);
                EXPECT_EQ(hex(one, 16), hex(macs[i].data(), 16)) << count << " chains, chain " << i;
            }
            SqlPageCodec::encodeMany(key, in.data(), out.data(), numbers.data(), count, kPage, kReserved);
            // Each stored page reads back alone, and a flipped byte in one page of
            // a batch fails that page only.
            std::vector<uint8_t> alone = stored[count - 1];
            ASSERT_TRUE(SqlPageCodec::decode(key, alone.data(), kPage, kReserved, uint32_t(count)));
            // The usable bytes come back (the reserved ones hold the MAC and nonce).
            const auto usablePart = [&](const std::vector<uint8_t>& page) {
                return std::vector<uint8_t>(page.begin(), page.begin() + kUsable);
            };
            EXPECT_EQ(usablePart(alone), usablePart(plain[count - 1]));
            const size_t flipped = count / 2;
            stored[flipped][100] ^= 1;
            std::unique_ptr<bool[]> ok(new bool[count]);
            SqlPageCodec::decodeMany(key, pages.data(), numbers.data(), count, kPage, kReserved, ok.get());
            for (size_t i = 0; i < count; i++) {
                EXPECT_EQ(ok[i], i != flipped) << count << " pages, page " << i;
                if (i != flipped) {
                    EXPECT_EQ(usablePart(stored[i]), usablePart(plain[i])) << count << " pages, page " << i;
                }
            }
        }
    }
}

TEST_F(SqlCodecTest, KeyedFileLayoutAndTheOutsideDecryptor) {
    std::string file = path("keyed.db");
    {
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
        fill(conn, 300);
    }
    std::string bytes = readAll(file);
    ASSERT_GT(bytes.size(), 4096u * 4);
    // Page 1 bytes 16..23: page size 4096, versions 1 and 1, 32 reserved
    // bytes, payload fractions 64, 32, 32, as a plain header has them.
    EXPECT_EQ(bytes.substr(16, 8), std::string("\x10\x00\x01\x01\x20\x40\x20\x20", 8));
    EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
    expectNoPlainMarker();
    expectDecryptsCleanly(file, kKey, 16);
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t WHERE v LIKE 'MARKER%'"), "300");
}

TEST_F(SqlCodecTest, ShortAndLongKeysAndAWrongKey) {
    const uint8_t four[4] = {9, 8, 7, 6};
    const uint8_t fourRepeated[16] = {9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6};
    uint8_t twenty[20];
    for (int i = 0; i < 20; i++) twenty[i] = uint8_t(i * 7 + 1);
    {
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, path("four.db"), four, 4), SQLITE_OK);
        fill(conn, 10);
        ASSERT_EQ(openKeyed(conn, path("twenty.db"), twenty, 20), SQLITE_OK);
        fill(conn, 10);
    }
    SqlEngineConnection conn;
    EXPECT_EQ(openKeyed(conn, path("four.db"), fourRepeated, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "10");
    EXPECT_EQ(openKeyed(conn, path("twenty.db"), twenty, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "10");
    expectDecryptsCleanly(path("twenty.db"), twenty, 16);
    // A wrong key, and no key, fail the open as "not a database".
    std::string before = readAll(path("four.db"));
    EXPECT_EQ(openKeyed(conn, path("four.db"), kOtherKey, 16), SQLITE_NOTADB);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(sqlErrorIdForResultCode(conn.lastError()->resultCode), 3138);
    EXPECT_EQ(conn.open(path("four.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
    EXPECT_NE(conn.exec("SELECT * FROM t"), SQLITE_OK);
    conn.close();
    EXPECT_EQ(readAll(path("four.db")), before);
}

TEST_F(SqlCodecTest, EveryWriteTakesANewNonce) {
    std::string file = path("nonce.db");
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    ASSERT_EQ(conn.exec("CREATE TABLE t(v); INSERT INTO t VALUES (1)"), SQLITE_OK);
    std::string first = readAll(file).substr(4096, 4096);
    // The same content written again.
    ASSERT_EQ(conn.exec("UPDATE t SET v = 2"), SQLITE_OK);
    ASSERT_EQ(conn.exec("UPDATE t SET v = 1"), SQLITE_OK);
    std::string second = readAll(file).substr(4096, 4096);
    EXPECT_TRUE(first.substr(4096 - 16) != second.substr(4096 - 16)) << "the nonce was reused";
    EXPECT_TRUE(first.substr(0, 4064) != second.substr(0, 4064)) << "the ciphertext was repeated";
}

TEST_F(SqlCodecTest, AFlippedByteIsCorruptionAndChangesNothing) {
    std::string file = path("flip.db");
    {
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
        fill(conn, 200);
    }
    std::string bytes = readAll(file);
    bytes[4096 * 2 + 100] ^= 0x04;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    int rc = conn.exec(
        "SELECT sum(length(v)) FROM t NOT INDEXED; SELECT count(*) FROM t INDEXED BY tv WHERE v > ''");
    EXPECT_EQ(rc, SQLITE_CORRUPT);
    ASSERT_TRUE(conn.lastError());
    EXPECT_EQ(sqlErrorIdForResultCode(conn.lastError()->resultCode), 3123);
    // Writing elsewhere does not write the damaged page back as zeros.
    conn.exec("INSERT INTO t(v) VALUES ('x')");
    conn.close();
    std::string after = readAll(file);
    EXPECT_EQ(after.substr(4096 * 2, 4096), bytes.substr(4096 * 2, 4096));
}

TEST_F(SqlCodecTest, RekeyAndItsRefusals) {
    std::string file = path("rekey.db");
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    fill(conn, 200);
    ASSERT_EQ(conn.rekey(kOtherKey, 16), SQLITE_OK) << sqlite3_errmsg(conn.handle());
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "200");
    conn.close();
    expectDecryptsCleanly(file, kOtherKey, 16);
    EXPECT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_NOTADB);
    ASSERT_EQ(openKeyed(conn, file, kOtherKey, 16), SQLITE_OK);
    // Busy inside a transaction.
    ASSERT_EQ(conn.exec("BEGIN; INSERT INTO t(v) VALUES ('y')"), SQLITE_OK);
    EXPECT_EQ(conn.rekey(kKey, 16), SQLITE_BUSY);
    ASSERT_EQ(conn.exec("COMMIT"), SQLITE_OK);
    // An empty key writes every page plain; the reserved bytes stay.
    ASSERT_EQ(conn.rekey(nullptr, 0), SQLITE_OK);
    conn.close();
    EXPECT_EQ(shell(file, "PRAGMA integrity_check"), "ok\n");
    // The plain file with its reserved bytes takes a key again, with pages
    // spilled under the new key while the old ones are still plain.
    ASSERT_EQ(conn.open(file, SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ(conn.exec("PRAGMA cache_size = 2"), SQLITE_OK);
    ASSERT_EQ(conn.rekey(kKey, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "201");
    conn.close();
    expectDecryptsCleanly(file, kKey, 16);
    // A database made without room for the codec cannot be keyed.
    ASSERT_EQ(conn.open(path("plain.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    ASSERT_EQ(conn.exec("CREATE TABLE p(x)"), SQLITE_OK);
    EXPECT_EQ(conn.rekey(kKey, 16), SqlEngineConnection::kNoRoomForCodec);
    EXPECT_EQ(sqlErrorIdForResultCode(SqlEngineConnection::kNoRoomForCodec), 3143);
    // Memory databases have no file to encrypt: a key changes nothing.
    ASSERT_EQ(conn.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kKey, 16), SQLITE_OK);
    EXPECT_EQ(conn.exec("CREATE TABLE m(x); INSERT INTO m VALUES (1)"), SQLITE_OK);
}

// Runs body in a child process that ends itself inside it; returns after it.
template <typename Body>
void inChildKilledInside(Body body) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7) << "the child did not die inside its transaction";
}

int dieAfterSteps(void* counter) {
    if (--*static_cast<int*>(counter) == 0) _exit(7);
    return 0;
}

TEST_F(SqlCodecTest, InterruptedRekeyOpensWithTheOldKey) {
    std::string file = path("halfway.db");
    {
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
        fill(conn, 400);
    }
    inChildKilledInside([&] {
        SqlEngineConnection conn;
        if (openKeyed(conn, file, kKey, 16) != SQLITE_OK) _exit(1);
        static int steps = 3000;
        sqlite3_progress_handler(conn.handle(), 1, dieAfterSteps, &steps);
        conn.rekey(kOtherKey, 16);
    });
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "400");
    expectNoPlainMarker();
}

TEST_F(SqlCodecTest, CrashInsideATransactionKeepsTheCommittedOnes) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "plain");
        std::string file = path(keyed ? "crash-keyed.db" : "crash-plain.db");
        const uint8_t* key = keyed ? kKey : nullptr;
        size_t n = keyed ? 16 : 0;
        constexpr int kCommitted = 12;
        inChildKilledInside([&] {
            SqlEngineConnection conn;
            if (openKeyed(conn, file, key, n) != SQLITE_OK) _exit(1);
            for (int i = 0; i < kCommitted; i++) fill(conn, 25);
            static int steps = 0;
            steps = 20000;
            sqlite3_progress_handler(conn.handle(), 1, dieAfterSteps, &steps);
            // Enough rows to spill pages into the file before the commit.
            conn.exec("PRAGMA cache_size = 2");
            fill(conn, 100000);
        });
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, file, key, n), SQLITE_OK);
        EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), std::to_string(kCommitted * 25));
        EXPECT_EQ(testing::query(conn, "PRAGMA integrity_check"), "ok");
        conn.close();
        if (keyed) {
            expectDecryptsCleanly(file, kKey, 16);
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.path().filename().string().rfind("crash-keyed", 0) != 0) continue;
                EXPECT_EQ(readAll(entry.path().string()).find(kMarker), std::string::npos) << entry.path();
            }
        }
    }
}

// Pages the codec holds back to encode together are in the file once a
// commit returns, even when nothing is synced and the process ends at once
// without closing.
TEST_F(SqlCodecTest, ACommitLeavesNoPageHeldBack) {
    std::string file = path("held.db");
    {
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
        fill(conn, 50);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SqlEngineConnection conn;
        if (openKeyed(conn, file, kKey, 16) != SQLITE_OK) _exit(1);
        if (conn.exec("PRAGMA synchronous = OFF") != SQLITE_OK) _exit(2);
        // Rows enough for many pages (several batches and a part batch).
        if (conn.exec("BEGIN") != SQLITE_OK) _exit(3);
        for (int i = 0; i < 1003; i++) {
            if (conn.exec("INSERT INTO t(v) VALUES ('" + std::string(kMarker) + "-late-" + std::to_string(i) +
                          "' || hex(randomblob(40)))") != SQLITE_OK)
                _exit(4);
        }
        if (conn.exec("COMMIT") != SQLITE_OK) _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "1053");
    conn.close();
    expectDecryptsCleanly(file, kKey, 16);
    expectNoPlainMarker();
}

// A keyed file of 512-byte pages and its hot journal, left by a process that
// died inside a transaction that rewrote every row: opening rolls it back.
TEST_F(SqlCodecTest, AKeyedFileAndHotJournalWrittenEarlierReadTheSame) {
    std::string file = path("keyed-hot.db");
    for (const char* suffix : {"", "-journal"}) {
        std::filesystem::copy_file(std::string(SQL_TEST_SOURCE_DIR "/fixtures/keyed-hot.db") + suffix,
                                   file + suffix);
    }
    SqlEngineConnection conn;
    ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(conn, "SELECT count(*) FROM t"), "40");
    EXPECT_EQ(testing::query(conn, "SELECT sum(length(v)) FROM t"), "1091");
    EXPECT_EQ(testing::query(conn, "SELECT v FROM t WHERE id = 7"), "row 7 xxxxxxx");
    EXPECT_EQ(testing::query(conn, "PRAGMA integrity_check"), "ok");
    conn.close();
    EXPECT_FALSE(std::filesystem::exists(file + "-journal") &&
                 std::filesystem::file_size(file + "-journal") > 0);
    expectDecryptsCleanly(file, kKey, 16);
}

// Two connections have one keyed file open and the second goes: the first
// one's journal, written after, is still under the file's key (it took the
// keys of whichever connection had opened the file last, and none once that
// one had closed, so the rows it saved went to the disk in the clear).
TEST_F(SqlCodecTest, AJournalTakesTheKeysOfTheConnectionThatWrites) {
    std::string file = path("two.db");
    SqlEngineConnection first;
    ASSERT_EQ(openKeyed(first, file, kKey, 16), SQLITE_OK);
    fill(first, 200);
    {
        SqlEngineConnection second;
        ASSERT_EQ(openKeyed(second, file, kKey, 16), SQLITE_OK);
        EXPECT_EQ(testing::query(second, "SELECT count(*) FROM t"), "200");
        second.close();
    }
    // A kept journal holds the rows as they were before the change.
    EXPECT_EQ(testing::query(first, "PRAGMA journal_mode=PERSIST"), "persist");
    ASSERT_EQ(first.exec("UPDATE t SET v = v || 'x'"), SQLITE_OK);
    ASSERT_TRUE(std::filesystem::exists(file + "-journal"));
    EXPECT_GT(std::filesystem::file_size(file + "-journal"), 0u);
    expectNoPlainMarker();
    first.close();
    expectDecryptsCleanly(file, kKey, 16);
}

// The known pages start with room for a few and grow with the file, also
// while a batch of written pages is being encoded: every page read back,
// by the connection that wrote it and by a fresh one, is what was written.
TEST_F(SqlCodecTest, ThePagesKnownGrowWithTheFile) {
    std::string file = path("grow.db");
    // The digits of 0 .. 2999 come to 10 + 180 + 2,700 + 8,000.
    const std::string expected = std::to_string(3000 * (strlen(kMarker) + 81) + 10890);
    const std::string sum = "SELECT sum(length(v)) FROM t WHERE id > 0";
    {
        SqlEngineConnection conn;
        ASSERT_EQ(openKeyed(conn, file, kKey, 16), SQLITE_OK);
        ASSERT_EQ(conn.exec("PRAGMA cache_size = 10"), SQLITE_OK);
        fill(conn, 3000);
        EXPECT_EQ(testing::query(conn, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(testing::query(conn, sum), expected);
    }
    SqlEngineConnection again;
    ASSERT_EQ(openKeyed(again, file, kKey, 16), SQLITE_OK);
    EXPECT_EQ(testing::query(again, sum), expected);
    EXPECT_EQ(testing::query(again, "PRAGMA integrity_check"), "ok");
    again.close();
    expectDecryptsCleanly(file, kKey, 16);
}

// Page 1 is read at the start of every transaction: a change made through
// another connection is seen, and a damaged page 1 is refused even after it
// was read intact.
TEST_F(SqlCodecTest, PageOneIsReadAgainWhenItChanges) {
    std::string file = path("shared.db");
    SqlEngineConnection writer, reader;
    ASSERT_EQ(openKeyed(writer, file, kKey, 16), SQLITE_OK);
    ASSERT_EQ(writer.exec("CREATE TABLE t(v)"), SQLITE_OK);
    ASSERT_EQ(openKeyed(reader, file, kKey, 16), SQLITE_OK);
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(writer.exec("INSERT INTO t VALUES (" + std::to_string(i) + ")"), SQLITE_OK);
        EXPECT_EQ(testing::query(reader, "SELECT count(*) FROM t"), std::to_string(i));
    }
    writer.close();
    std::string bytes = readAll(file);
    bytes[200] ^= 0x01;
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(200);
        out.put(bytes[200]);
    }
    EXPECT_NE(reader.exec("SELECT count(*) FROM t"), SQLITE_OK);
}

} // namespace
} // namespace player::sql
