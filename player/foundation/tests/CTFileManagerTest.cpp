// The file manager over real files: a sandbox root of its own for each test,
// inside the build tree, with a folder beside it standing for the rest of
// the user's files.
#include "player/foundation/CTFileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gc/SystemAlloc.h"
#include "host/foundation/Bundle.h"

namespace player {
namespace {

namespace fs = std::filesystem;

TEST(FileErrors, EveryErrnoRowAndTheOtherDomains) {
    struct Row {
        int error;
        int32_t id;
    } rows[] = {
#define FILE_ERRNO(name, id) {name, id},
#define FILE_COCOA_ERROR(code, id)
#include "player/foundation/FileErrors.def"
#undef FILE_ERRNO
#undef FILE_COCOA_ERROR
    };
    EXPECT_EQ(std::size(rows), 13u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(mapErrno(row.error), row.id);
        PlatformError posix{PlatformError::kPosix, row.error};
        EXPECT_EQ(mapPlatformError(&posix), row.id);
    }
    for (int other : {EIO, EFBIG, ENOMEM, EXDEV}) EXPECT_EQ(mapErrno(other), kFileIOError) << other;

    struct Platform {
        PlatformError::Domain domain;
        int32_t code;
        int32_t id;
    } platform[] = {
        {PlatformError::kCocoa, 4, 3003},    {PlatformError::kCocoa, 260, 3003},
        {PlatformError::kCocoa, 255, 3013},  {PlatformError::kCocoa, 257, 3001},
        {PlatformError::kCocoa, 513, 3001},  {PlatformError::kCocoa, 258, 3000},
        {PlatformError::kCocoa, 514, 3000},  {PlatformError::kCocoa, 640, 3004},
        {PlatformError::kCocoa, 1, 2038},    {PlatformError::kCocoa, 0, 0},
        {PlatformError::kNoDomain, 5, 2038}, {PlatformError::kOSStatus, 2, 2038},
        {PlatformError::kPosix, 0, 0},
    };
    for (const Platform& p : platform) {
        PlatformError error{p.domain, p.code};
        EXPECT_EQ(mapPlatformError(&error), p.id) << p.domain << " " << p.code;
    }
    EXPECT_EQ(mapPlatformError(nullptr), 0);
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::string(FILE_TEST_ROOT) + "/file-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        root = base + "/sandbox";
        outside = base + "/elsewhere";
        fs::create_directories(root + "/Documents");
        fs::create_directories(outside);
        setenv("NIMBRA_USER_ROOT", root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NIMBRA_USER_ROOT");
        std::error_code ignored;
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(base, ignored);
    }

    static void writeFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }
    static uint32_t modeOf(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
    }

    std::string base, root, outside;
    CTFileManager files;
};

// ---- Opening, reading, writing, seeking

TEST_F(FileTest, FlagSetsThatAreNotValidOpenNothingAndLeaveTheError) {
    writeFile(root + "/a.txt", "abcd");
    for (uint32_t flags : {0x04u, 0x11u, 0x100u, 0x21u, 0x41u, 0x81u, 0x0u}) {
        files.setLastError(1234);
        EXPECT_EQ(files.openFile((root + "/a.txt").c_str(), flags), nullptr) << std::hex << flags;
        EXPECT_EQ(files.getLastError(), 1234) << std::hex << flags;
    }
    for (uint32_t flags : {0x01u, 0x02u, 0x32u, 0x52u, 0x13u, 0x72u, 0x93u})
        EXPECT_TRUE(isValidOpenFlags(flags));
}

TEST_F(FileTest, MissingFilesAndFolders) {
    const std::string missing = root + "/missing.txt";
    for (uint32_t flags : {uint32_t(kOpenRead), uint32_t(kOpenWrite), uint32_t(kOpenRead | kOpenWrite)}) {
        files.setLastError(0);
        EXPECT_EQ(files.openFile(missing.c_str(), flags), nullptr);
        EXPECT_EQ(files.getLastError(), kDoesNotExist);
    }
    EXPECT_FALSE(exists(missing));
    fs::create_directories(root + "/folder");
    EXPECT_EQ(files.openFile((root + "/folder").c_str(), kOpenRead), nullptr);
    EXPECT_EQ(files.getLastError(), kNotAFile);
}

TEST_F(FileTest, SeekingAndWritingPastTheEnd) {
    const std::string path = root + "/four.bin";
    writeFile(path, "abcd");
    CTFile* file = files.openFile(path.c_str(), kOpenRead | kOpenWrite | kOpenAtEnd);
    ASSERT_NE(file, nullptr);
    uint64_t position = 99, length = 0;
    file->getPosition(&position);
    file->getLength(&length);
    EXPECT_EQ(position, 0u) << "at-end leaves the object's position at 0";
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(file->osOffset(), 4u);

    EXPECT_FALSE(file->seek(-5, 1, &position));
    EXPECT_EQ(file->getLastError(), kFileIOError);
    EXPECT_EQ(position, 0u);
    file->getPosition(&position);
    EXPECT_EQ(position, 0u);
    ASSERT_TRUE(file->seek(INT64_MAX, 1, &position));
    ASSERT_TRUE(file->seek(INT64_MAX, 0, &position));
    EXPECT_EQ(position, UINT64_MAX - 1);
    EXPECT_FALSE(file->seek(2, 0, &position)) << "past 2^64 - 1";
    EXPECT_EQ(position, 0u);
    ASSERT_TRUE(file->seek(10, 2, &position));
    EXPECT_EQ(position, 14u);
    EXPECT_EQ(file->getLastError(), 0);
    ASSERT_TRUE(file->write("z", 1));
    file->getLength(&length);
    EXPECT_EQ(length, 15u);
    EXPECT_EQ(readFile(path), std::string("abcd") + std::string(10, '\0') + "z");

    // Reading at and past the end.
    uint32_t count = 7;
    char buffer[8];
    ASSERT_TRUE(file->seek(0, 2, &position));
    EXPECT_TRUE(file->read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(file->seek(100, 2, &position));
    EXPECT_TRUE(file->read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(file->seek(2, 1, &position));
    EXPECT_TRUE(file->read(buffer, 3, &count));
    EXPECT_EQ(std::string(buffer, count), std::string("cd\0", 3));

    // append writes at the end whatever the position; truncate cuts at it.
    ASSERT_TRUE(file->seek(1, 1, &position));
    EXPECT_TRUE(file->append("!", 1));
    file->getPosition(&position);
    EXPECT_EQ(position, 16u);
    ASSERT_TRUE(file->seek(3, 1, &position));
    EXPECT_TRUE(file->truncate());
    EXPECT_TRUE(file->flush());
    delete file;
    EXPECT_EQ(readFile(path), "abc");
}

TEST_F(FileTest, TheOpeningRoutinesAndTheirFaces) {
    const std::string path = root + "/log.txt";
    IVantelFileAppendOnly* log = files.openForAppend(path.c_str(), 0);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->append("one", 3));
    delete log;
    log = files.openForAppend(path.c_str(), 0);
    EXPECT_TRUE(log->append("two", 3));
    delete log;
    EXPECT_EQ(readFile(path), "onetwo");
    log = files.openForAppend(path.c_str(), 1);
    delete log;
    EXPECT_EQ(readFile(path), "");

    writeFile(path, "hello");
    IVantelFileReadOnly* reader = files.openForReading(path.c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader->getPath()->utf8(), path.c_str());
    char buffer[8];
    uint32_t count = 0;
    EXPECT_TRUE(reader->read(buffer, sizeof buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "hello");
    delete reader;

    // A temporary file lives in the sandbox's tmp until it is closed.
    CTFile* temp = files.openTemporaryFile();
    ASSERT_NE(temp, nullptr);
    std::string tempPath = temp->getPath()->utf8();
    EXPECT_EQ(fs::path(tempPath).parent_path().string(), root + "/tmp");
    EXPECT_EQ(modeOf(tempPath), 0600u);
    EXPECT_TRUE(temp->write("x", 1));
    delete temp;
    EXPECT_FALSE(exists(tempPath));
    // One whose name goes at once stays open and writable (its space
    // checked on its folder) and leaves nothing behind.
    temp = files.openTemporaryFile();
    ASSERT_NE(temp, nullptr);
    tempPath = temp->getPath()->utf8();
    EXPECT_TRUE(temp->removeName());
    EXPECT_FALSE(exists(tempPath));
    EXPECT_TRUE(temp->writeChecked("xyz", 3));
    uint64_t at = 0;
    char back[4] = {};
    uint32_t got = 0;
    EXPECT_TRUE(temp->seek(0, 1, &at));
    EXPECT_TRUE(temp->read(back, 3, &got));
    EXPECT_EQ(std::string(back, got), "xyz");
    delete temp;
    EXPECT_FALSE(exists(tempPath));

    // Checked writes go through while the volume has room.
    CTFile* update = files.openFile(path.c_str(), kOpenRead | kOpenWrite);
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->writeChecked("J", 1));
    EXPECT_TRUE(update->appendChecked("!", 1));
    delete update;
    EXPECT_EQ(readFile(path), "Jello!");
}

// Reads and writes go at the object's position, whatever another handle or
// a positional read did to the system's offset; a file that keeps its name
// learns the length another handle gave it, one whose name is gone keeps
// count of its own.
TEST_F(FileTest, WritesAtThePositionAndTheLengthsTheyLeave) {
    const std::string path = root + "/shared.bin";
    writeFile(path, "abc");
    CTFile* one = files.openFile(path.c_str(), kOpenRead | kOpenWrite);
    CTFile* two = files.openFile(path.c_str(), kOpenRead | kOpenWrite);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_TRUE(two->append("defg", 4));
    uint64_t position = 0, length = 0;
    ASSERT_TRUE(one->seek(3, 1, &position));
    ASSERT_TRUE(one->write("X", 1));
    one->getLength(&length);
    EXPECT_EQ(length, 7u) << "the other handle's bytes counted";
    delete one;
    delete two;
    EXPECT_EQ(readFile(path), "abcXefg");

    CTFile* temp = files.openTemporaryFile();
    ASSERT_NE(temp, nullptr);
    ASSERT_TRUE(temp->removeName());
    const uint64_t offset = temp->osOffset();
    ASSERT_TRUE(temp->write("0123456789", 10));
    ASSERT_TRUE(temp->seek(2, 1, &position));
    ASSERT_TRUE(temp->write("ab", 2));
    temp->getLength(&length);
    EXPECT_EQ(length, 10u) << "a write inside leaves the length";
    EXPECT_EQ(temp->osOffset(), offset) << "writes do not move the system's offset";
    // A write past the end cuts the file longer first (the gap reads as
    // zero bytes), which leaves the system's offset there.
    ASSERT_TRUE(temp->seek(3, 2, &position));
    ASSERT_TRUE(temp->write("z", 1));
    temp->getLength(&length);
    EXPECT_EQ(length, 14u);
    EXPECT_EQ(temp->osOffset(), 13u);
    char back[16] = {};
    EXPECT_TRUE(temp->readAt(0, back, 14));
    EXPECT_EQ(std::string(back, 14), std::string("01ab456789\0\0\0z", 14));
    EXPECT_FALSE(temp->readAt(10, back, 5)) << "past the end";
    uint32_t got = 0;
    ASSERT_TRUE(temp->seek(8, 1, &position));
    EXPECT_TRUE(temp->read(back, 16, &got));
    EXPECT_EQ(std::string(back, got), std::string("89\0\0\0z", 6));
    temp->getPosition(&position);
    EXPECT_EQ(position, 14u);
    EXPECT_EQ(temp->osOffset(), 13u) << "reads do not move the system's offset";
    delete temp;
}

// A volume of 100 MiB whose free bytes go down by what the test wrote.
class FakeVolumeFiles : public CTFileManager {
public:
    bool getVolumeSpace(const char*, double* freeBytes, double* totalBytes) override {
        ++looks;
        *totalBytes = kTotal;
        *freeBytes = freeAtStart - double(written);
        return true;
    }
    static constexpr double kTotal = 100.0 * 1024 * 1024;
    double freeAtStart = 0;
    uint64_t written = 0;
    int looks = 0;
};

TEST_F(FileTest, CheckedWritesLookAtTheVolumeOnlyAsOftenAsItsRoomNeeds) {
    constexpr uint32_t kChunk = 16384;
    const std::vector<char> chunk(kChunk, 'x');
    struct Case {
        double roomAboveReserve;
        int writes;
    };
    for (const Case c : {Case{50.0 * 1024 * 1024, 1000}, Case{200.0 * 1024, 100}}) {
        SCOPED_TRACE(c.roomAboveReserve);
        FakeVolumeFiles volume;
        volume.freeAtStart = FakeVolumeFiles::kTotal / 100 + c.roomAboveReserve;
        CTFile* file = volume.openTemporaryFile();
        ASSERT_NE(file, nullptr);
        int accepted = 0;
        bool refused = false;
        for (int i = 0; i < c.writes && !refused; ++i) {
            if (file->writeChecked(chunk.data(), kChunk)) {
                ++accepted;
                volume.written += kChunk;
            } else {
                refused = true;
                EXPECT_EQ(file->getLastError(), kNoSpace);
            }
        }
        if (c.writes == 1000) {
            // 16 MB into a roomy volume: a look every 4 MiB, not every write.
            EXPECT_FALSE(refused);
            EXPECT_LE(volume.looks, 5);
        } else {
            // Nearly full: refused once the reserve is reached, past it by
            // no more than the one write a look let through.
            EXPECT_TRUE(refused);
            EXPECT_GT(accepted, 0);
            EXPECT_LE(double(accepted) * kChunk, c.roomAboveReserve + kChunk);
        }
        delete file;
    }
}

// Blocks allocated ahead leave the file's length and bytes as written, and
// are not taken from a volume near its reserve.
TEST_F(FileTest, BlocksReservedAheadChangeNeitherLengthNorBytes) {
    FakeVolumeFiles volume;
    volume.freeAtStart = FakeVolumeFiles::kTotal / 2;
    CTFile* file = volume.openTemporaryFile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->writeChecked("abc", 3));
    ASSERT_TRUE(file->reserveTo(8 << 20));
    uint64_t length = 0;
    ASSERT_TRUE(file->getLength(&length));
    EXPECT_EQ(length, 3u);
    ASSERT_TRUE(file->writeChecked("def", 3));
    uint64_t at = 0;
    ASSERT_TRUE(file->seek(0, 1, &at));
    char back[8] = {};
    uint32_t got = 0;
    ASSERT_TRUE(file->read(back, sizeof back, &got));
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(back, got), "abcdef");
    ASSERT_TRUE(file->getLength(&length));
    EXPECT_EQ(length, 6u);
    delete file;

    // 4 MiB asked with 8 MiB above the reserve: refused (it keeps four
    // times what it is asked).
    FakeVolumeFiles nearlyFull;
    nearlyFull.freeAtStart = FakeVolumeFiles::kTotal / 100 + 8.0 * 1024 * 1024;
    file = nearlyFull.openTemporaryFile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->reserveTo(4 << 20));
    EXPECT_TRUE(file->reserveTo(1 << 20));
    delete file;
}

TEST_F(FileTest, AWriterOverTheFileSizeLimitGetsFalseNotASignal) {
    const std::string path = root + "/big.bin";
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {
            4096, 4096
        };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        CTFileManager manager;
        CTFile* file = manager.openFile(path.c_str(), kOpenWrite | kOpenCreate);
        if (!file) _exit(11);
        std::vector<char> bytes(8192, 'x');
        bool ok = file->write(bytes.data(), uint32_t(bytes.size()));
        int32_t error = file->getLastError();
        // What fitted is there; a write from the end is refused outright.
        uint64_t end = 0;
        bool atLimit = file->seek(0, 2, &end) && end == 4096;
        bool again = file->write("y", 1);
        delete file;
        _exit(!ok && error == kFileIOError && atLimit && !again ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- Queries

TEST_F(FileTest, AccessOfAWriteOnlyFileIsOne) {
    // Run as an ordinary user: the superuser may read anything.
    const std::string folder = base + "/access";
    fs::create_directories(folder);
    ::chmod(base.c_str(), 0755);
    ::chmod(folder.c_str(), 0777);
    const std::string path = folder + "/write-only";
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        CTFileManager manager;
        std::ofstream(path) << "x";
        ::chmod(path.c_str(), 0200);
        int32_t writeOnly = manager.getAccess(path.c_str());
        ::chmod(path.c_str(), 0400);
        int32_t readOnly = manager.getAccess(path.c_str());
        ::chmod(path.c_str(), 0600);
        int32_t both = manager.getAccess(path.c_str());
        int32_t none = manager.getAccess((folder + "/missing").c_str());
        _exit(writeOnly == 1 && readOnly == 2 && both == 3 && none == 0 ? 0 : 20 + writeOnly);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTest, SizesTimesAndKinds) {
    writeFile(root + "/Documents/.hidden", "12345");
    writeFile(root + "/Documents/shown", "");
    const std::string hidden = root + "/Documents/.hidden";
    uint64_t size = 0;
    EXPECT_TRUE(files.getFileSize(hidden.c_str(), &size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(files.getFileLength(hidden.c_str(), &size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(files.getFileLength((root + "/Documents").c_str(), &size));
    EXPECT_EQ(size, 0u);
    files.setLastError(0);
    EXPECT_FALSE(files.getFileSize((root + "/none").c_str(), &size));
    EXPECT_EQ(files.getLastError(), 0) << "no error for a size that cannot be had";

    double created = 0, modified = 0;
    EXPECT_TRUE(files.getFileTimes(hidden.c_str(), &created, &modified));
    EXPECT_NEAR(modified, double(time(nullptr)) * 1000, 60000);
    EXPECT_GT(created, 0);
    EXPECT_FALSE(files.getFileTimes((root + "/none").c_str(), &created, &modified));
    EXPECT_EQ(files.getLastError(), kDoesNotExist);

    EXPECT_TRUE(files.isHidden(hidden.c_str()));
    EXPECT_FALSE(files.isHidden((root + "/Documents/shown").c_str()));
    files.setLastError(0);
    EXPECT_FALSE(files.isHidden((root + "/.none").c_str()));
    EXPECT_EQ(files.getLastError(), kDoesNotExist);
    EXPECT_EQ(files.getCreatorCode(hidden.c_str()), 0u);
    EXPECT_EQ(files.getCreatorCode((root + "/none").c_str()), 0u);
    EXPECT_EQ(files.getLastError(), kDoesNotExist);

    double freeBytes = 0, total = 0;
    EXPECT_TRUE(files.getVolumeSpace(root.c_str(), &freeBytes, &total));
    EXPECT_GT(total, 0);
    EXPECT_LE(freeBytes, total);
    EXPECT_TRUE(files.getFreeSpace(root.c_str(), &freeBytes));
    EXPECT_TRUE(files.isDirectory(root.c_str()));
    EXPECT_FALSE(files.isDirectory(hidden.c_str()));
}

// ---- Folders, copy, move, remove

TEST_F(FileTest, CreateFolderPathWalksThePrefixes) {
    ::chmod(root.c_str(), 0750);
    EXPECT_TRUE(files.createFolderPath((root + "/a/b/c").c_str()));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
    EXPECT_EQ(modeOf(root + "/a"), 0750u) << "a new folder takes its parent's permissions";
    EXPECT_EQ(modeOf(root + "/a/b/c"), 0750u);
    EXPECT_TRUE(files.createFolderPath((root + "/a/b").c_str())) << "already there";
    EXPECT_FALSE(files.createFolderPath(""));

    writeFile(root + "/x/y", "a file");
    EXPECT_FALSE(files.createFolderPath((root + "/x/y/z").c_str()));
    EXPECT_FALSE(exists(root + "/x/y/z"));
    EXPECT_FALSE(files.createFolderPath((root + "/x/y").c_str())) << "a file is there";

    EXPECT_FALSE(ensureParentFolder(&files, "no-slash"));
    EXPECT_TRUE(ensureParentFolder(&files, (root + "/p/q/r.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(root + "/p/q"));
}

TEST_F(FileTest, MoveCopyAndRemove) {
    writeFile(root + "/x/a.txt", "A");
    // movePath: a bare name renames within the folder, a path moves there.
    EXPECT_TRUE(files.movePath("b.txt", (root + "/x/a.txt").c_str()));
    EXPECT_EQ(readFile(root + "/x/b.txt"), "A");
    EXPECT_FALSE(exists(root + "/x/a.txt"));
    fs::create_directories(root + "/y");
    EXPECT_TRUE(files.movePath((root + "/y/b.txt").c_str(), (root + "/x/b.txt").c_str()));
    EXPECT_EQ(readFile(root + "/y/b.txt"), "A");
    EXPECT_FALSE(files.movePath("", (root + "/y/b.txt").c_str()));

    // copyPath onto something: 3012 without overwrite, replaced with it.
    writeFile(root + "/y/c.txt", "C");
    EXPECT_FALSE(files.copyPath((root + "/y/b.txt").c_str(), (root + "/y/c.txt").c_str(), 0));
    EXPECT_EQ(files.getLastError(), kCannotDelete);
    EXPECT_EQ(readFile(root + "/y/c.txt"), "C");
    EXPECT_TRUE(files.copyPath((root + "/y/b.txt").c_str(), (root + "/y/c.txt").c_str(), 1));
    EXPECT_EQ(readFile(root + "/y/c.txt"), "A");
    EXPECT_FALSE(files.copyPath((root + "/none").c_str(), (root + "/y/d.txt").c_str(), 1));
    EXPECT_EQ(files.getLastError(), kDoesNotExist);

    // Folders with their contents; the destination's parents are made.
    writeFile(root + "/tree/one/f", "F");
    fs::create_symlink("one/f", root + "/tree/link");
    EXPECT_TRUE(files.copyPath((root + "/tree").c_str(), (root + "/deep/copy").c_str(), 0));
    EXPECT_EQ(readFile(root + "/deep/copy/one/f"), "F");
    EXPECT_EQ(fs::read_symlink(root + "/deep/copy/link"), "one/f");
    EXPECT_TRUE(files.movePathTo((root + "/deep/copy").c_str(), (root + "/tree").c_str(), 1));
    EXPECT_FALSE(exists(root + "/deep/copy"));
    EXPECT_EQ(readFile(root + "/tree/one/f"), "F");

    // Overwriting a folder that holds the source, or copying a folder into
    // itself, is refused before anything is removed.
    EXPECT_FALSE(files.copyPath((root + "/tree/one/f").c_str(), (root + "/tree").c_str(), 1));
    EXPECT_EQ(files.getLastError(), kOverwritesContainer);
    EXPECT_FALSE(files.movePathTo((root + "/tree").c_str(), (root + "/tree/one/inner").c_str(), 0));
    EXPECT_EQ(files.getLastError(), kOverwritesContainer);
    EXPECT_EQ(readFile(root + "/tree/one/f"), "F");

    // Removal.
    EXPECT_FALSE(files.removeEntry((root + "/tree").c_str()));
    EXPECT_EQ(files.getLastError(), kDirectoryNotEmpty);
    EXPECT_TRUE(files.removeEntry((root + "/tree/link").c_str()));
    EXPECT_TRUE(exists(root + "/tree/one/f")) << "the link goes, not what it points to";
    EXPECT_FALSE(files.deleteFile((root + "/none").c_str()));
    EXPECT_EQ(files.getLastError(), kDoesNotExist);
    EXPECT_TRUE(files.deleteFolderTree((root + "/tree").c_str()));
    EXPECT_FALSE(exists(root + "/tree"));
    EXPECT_FALSE(files.deleteFolderTree((root + "/tree").c_str()));
    EXPECT_EQ(files.getLastError(), kDoesNotExist);
    EXPECT_TRUE(files.moveToTrash((root + "/y").c_str()));
    EXPECT_FALSE(exists(root + "/y"));
}

TEST_F(FileTest, SymbolicLinksAndCanonicalPaths) {
    writeFile(root + "/Real/Name.txt", "n");
    const std::string link = root + "/link";
    EXPECT_TRUE(files.createSymbolicLink("Real", link.c_str()));
    EXPECT_TRUE(files.isSymbolicLink(link.c_str()));
    EXPECT_FALSE(files.isSymbolicLink((root + "/Real").c_str()));
    VantelFileString target;
    EXPECT_TRUE(files.readSymbolicLink(link.c_str(), &target));
    EXPECT_STREQ(target.utf8(), "Real");
    std::string longTarget(2000, 'q');
    EXPECT_TRUE(files.createSymbolicLink(longTarget.c_str(), (root + "/long").c_str()));
    EXPECT_TRUE(files.readSymbolicLink((root + "/long").c_str(), &target));
    EXPECT_EQ(std::string(target.utf8()), longTarget) << "a long target is read whole";
    EXPECT_FALSE(files.createSymbolicLink("x", link.c_str()));
    EXPECT_EQ(files.getLastError(), kDestinationExists);

    // One pass resolves the link; the next fixes the letter case.
    VantelFileString path;
    path.assignUtf8(link.c_str());
    EXPECT_TRUE(files.canonicalizePath(&path));
    EXPECT_EQ(std::string(path.utf8()), root + "/Real");
    path.assignUtf8((root + "/./real//NAME.TXT").c_str());
    EXPECT_TRUE(files.canonicalizePath(&path));
    EXPECT_EQ(std::string(path.utf8()), root + "/Real/Name.txt");
    path.assignUtf8((root + "/real/missing").c_str());
    EXPECT_FALSE(files.canonicalizePath(&path));
    EXPECT_EQ(std::string(path.utf8()), root + "/real/missing");

    fs::create_symlink(root + "/link", root + "/chain");
    path.assignUtf8((root + "/chain").c_str());
    EXPECT_TRUE(canonicalizePathFully(&files, &path));
    EXPECT_EQ(std::string(path.utf8()), root + "/Real");
    fs::create_symlink(root + "/loop2", root + "/loop1");
    fs::create_symlink(root + "/loop1", root + "/loop2");
    path.assignUtf8((root + "/loop1").c_str());
    EXPECT_FALSE(canonicalizePathFully(&files, &path));
    EXPECT_EQ(std::string(path.utf8()), root + "/loop1") << "unchanged after 30 passes";
}

TEST_F(FileTest, ContentStartedUnderAnotherNameFindsItsSharedObjects) {
    // The shared objects of the executable's own content file are linked
    // from the folder another content file name would use.
    const std::string objects = root + "/Documents/#SharedObjects/ID";
    const std::string own = objects + "/" + hostfoundation::Bundle::main().executableName() + ".qvf";
    fs::create_directories(objects);
    EXPECT_FALSE(files.linkContentFileAlias((objects + "/renamed.qvf/x.sol").c_str()))
        << "a link is made only to a folder that exists";
    EXPECT_FALSE(exists(objects + "/renamed.qvf"));
    fs::create_directories(own);
    EXPECT_TRUE(files.linkContentFileAlias((objects + "/renamed.qvf/x.sol").c_str()));
    EXPECT_EQ(fs::read_symlink(objects + "/renamed.qvf").string(), own);
    EXPECT_FALSE(files.linkContentFileAlias((objects + "/renamed.qvf/x.sol").c_str())) << "already there";
    EXPECT_FALSE(CTFileManager::startsWithVolumeName("Disk:a:b")) << "no /Volumes here";
}

TEST_F(FileTest, ColonPaths) {
    struct Case {
        const char* path;
        bool ok;
        const char* out;
    } cases[] = {
        {"/plain/path", true, "/plain/path"},
        {"relative/a:b", true, "relative/a:b"},
        {"Disk:folder:file.txt", true, "/Volumes/Disk/folder/file.txt"},
        {"Disk:a/b:c", true, "/Volumes/Disk/a:b/c"},
        {"Disk:one::two", true, "/Volumes/Disk/one/../two"},
        {":relative:name", false, ":relative:name"},
    };
    for (const Case& c : cases) {
        VantelFileString out;
        EXPECT_EQ(files.resolveColonPath(c.path, &out), c.ok) << c.path;
        EXPECT_STREQ(out.utf8(), c.out) << c.path;
    }
}

// ---- Standard folders and temporary entries

TEST_F(FileTest, TheSandboxsFolders) {
    VantelFileString folder;
    struct Case {
        bool (CTFileManager::*query)(VantelFileString*);
        std::string expected;
    } cases[] = {
        {&CTFileManager::getHomeFolder, root},
        {&CTFileManager::getUserFolder, root},
        {&CTFileManager::getDocumentsFolder, root + "/Documents"},
        {&CTFileManager::getDocumentsFolderForScript, root + "/Documents"},
        {&CTFileManager::getDesktopFolder, root + "/Desktop"},
        {&CTFileManager::getApplicationSupportFolder, root + "/Library/Application Support"},
        {&CTFileManager::getCachesFolder, root + "/Library/Caches"},
        {&CTFileManager::getSystemTempFolder, root + "/tmp"},
        {&CTFileManager::getPlayerTempFolder, root + "/tmp/.corvane/Vantel_Player"},
        {&CTFileManager::getLogsFolder, root + "/Documents/Logs"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE((files.*c.query)(&folder)) << c.expected;
        EXPECT_EQ(std::string(folder.utf8()), c.expected);
    }
    EXPECT_FALSE(exists(root + "/Desktop")) << "standard folders are not made";
    EXPECT_TRUE(fs::is_directory(root + "/Documents/Logs"));
    ASSERT_TRUE(files.configFolder(&folder));
    EXPECT_EQ(std::string(folder.utf8()), root + "/config");
    EXPECT_FALSE(files.getApplicationResourceFolder(&folder));
    FolderEntry entry;
    CTRootListing* roots = files.openRootListing(&entry);
    EXPECT_EQ(entry.kind, FolderEntry::kFolder);
    EXPECT_STREQ(entry.name.utf8(), "/");
    EXPECT_FALSE(files.nextFolderEntry(roots, &entry));
    EXPECT_TRUE(files.closeFolderListing(roots));
    EXPECT_TRUE(files.closeFolderListing(nullptr));
}

TEST_F(FileTest, TemporaryEntriesArePrivateAndInsideTheSandbox) {
    VantelFileString path;
    ASSERT_TRUE(files.createTempFile(&path));
    EXPECT_EQ(fs::path(path.utf8()).parent_path().string(), root + "/tmp");
    EXPECT_EQ(fs::path(path.utf8()).filename().string().rfind("VantelTmp.", 0), 0u);
    EXPECT_EQ(modeOf(path.utf8()), 0600u);
    ASSERT_TRUE(files.createTempFolder(&path));
    EXPECT_EQ(fs::path(path.utf8()).parent_path().string(), root + "/tmp");
    EXPECT_EQ(modeOf(path.utf8()), 0700u);
    ASSERT_TRUE(files.createTempFileIn((root + "/new/place").c_str(), &path));
    EXPECT_EQ(fs::path(path.utf8()).parent_path().string(), root + "/new/place");
    EXPECT_EQ(modeOf(path.utf8()), 0600u);
    EXPECT_FALSE(files.createTempFolderIn((root + "/not/there").c_str(), &path));
    EXPECT_EQ(files.getLastError(), kFileIOError);
    ASSERT_TRUE(files.makeTempName(&path));
    EXPECT_EQ(fs::path(path.utf8()).parent_path().string(), root + "/tmp");
    EXPECT_EQ(fs::path(path.utf8()).filename().string().rfind("temp.", 0), 0u);
    EXPECT_EQ(modeOf(path.utf8()), 0600u);
    // Where no entry can be made, none is reported.
    writeFile(root + "/blocked", "");
    EXPECT_FALSE(files.createTempFolderIn((root + "/blocked").c_str(), &path));
}

// ---- Listings and conversions against Python

struct FixtureCase {
    std::string kind, input, expected;
};

std::string unhex(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<FixtureCase> loadFixture() {
    std::vector<FixtureCase> cases;
    std::ifstream in(FILE_URL_FIXTURE_PATH);
    std::string kind, input, expected;
    while (in >> kind >> input >> expected)
        cases.push_back({kind, unhex(input), expected == "!" ? "!" : unhex(expected)});
    return cases;
}

TEST_F(FileTest, ConversionsAgreeWithPythonsUrlLibrary) {
    std::vector<FixtureCase> cases = loadFixture();
    ASSERT_GT(cases.size(), 100u) << "the fixture " << FILE_URL_FIXTURE_PATH
                                  << " is made at build time by python3 (scripts/install-deps installs it)";
    int checked = 0;
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.input);
        VantelFileString path;
        VantelString url;
        if (c.kind == "toPath" || c.kind == "toPathKeepQuery") {
            bool ok = c.kind == "toPath" ? files.urlToPath(c.input.c_str(), &path)
                                         : files.urlToPathKeepQuery(c.input.c_str(), &path);
            EXPECT_EQ(ok, c.expected != "!");
            if (ok) {
                EXPECT_EQ(std::string(path.utf8()), c.expected);
            }
        } else if (c.kind == "pathToUrl") {
            ASSERT_TRUE(files.pathToUrl(c.input.c_str(), &url));
            EXPECT_EQ(std::string(url.c_str()), c.expected);
        } else if (c.kind == "pathToFileUrl") {
            ASSERT_TRUE(files.pathToFileUrl(c.input.c_str(), &url));
            EXPECT_EQ(std::string(url.c_str()), c.expected);
        } else {
            continue;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);

    // The cases that show the rules, as Python gives them too.
    struct Named {
        const char* url;
        const char* path;
        const char* keepQuery;
    } named[] = {
        {"file:///a%20b/c%3Fd", "/a b/c?d", "/a b/c?d"},
        {"file:///a/b?c", "/a/b?c", "/a/b?c"},
        {"file:///a/b#c", "/a/b#c", "/a/b"},
    };
    for (const Named& n : named) {
        VantelFileString path;
        ASSERT_TRUE(files.urlToPath(n.url, &path));
        EXPECT_STREQ(path.utf8(), n.path);
        ASSERT_TRUE(files.urlToPathKeepQuery(n.url, &path));
        EXPECT_STREQ(path.utf8(), n.keepQuery);
    }
    VantelString url;
    files.pathToUrl("/var/a b;c", &url);
    EXPECT_STREQ(url.c_str(), "file:///var/a%20b%3Bc");
    files.pathToFileUrl("/a/b/", &url);
    EXPECT_STREQ(url.c_str(), "file:///a/b");
    files.pathToFileUrl("/", &url);
    EXPECT_STREQ(url.c_str(), "file:///");
    files.pathToUrl("~/x", &url);
    EXPECT_EQ(std::string(url.c_str()), "file://" + root + "/x");
}

TEST_F(FileTest, ListingsGiveOneLevelInFormC) {
    std::vector<FixtureCase> names;
    for (const FixtureCase& c : loadFixture())
        if (c.kind == "nfc") names.push_back(c);
    ASSERT_FALSE(names.empty()) << "no file names in the fixture";
    const std::string folder = root + "/Documents/names";
    std::set<std::string> expected;
    for (const FixtureCase& c : names) {
        writeFile(folder + "/" + c.input, "");
        expected.insert(c.expected + ":0");
    }
    fs::create_directories(folder + "/sub/deeper");
    writeFile(folder + "/sub/inside", "");
    expected.insert("sub:1");

    FolderEntry entry;
    CTFolderListing* listing = files.openFolderListing(folder.c_str(), &entry);
    ASSERT_NE(listing, nullptr);
    std::set<std::string> listed;
    do listed.insert(std::string(entry.name.utf8()) + ":" + std::to_string(entry.kind));
    while (files.nextFolderEntry(listing, &entry));
    EXPECT_TRUE(files.closeFolderListing(listing));
    EXPECT_EQ(listed, expected);

    fs::create_directories(root + "/empty");
    files.setLastError(0);
    EXPECT_EQ(files.openFolderListing((root + "/empty").c_str(), &entry), nullptr);
    EXPECT_EQ(files.openFolderListing((root + "/none").c_str(), &entry), nullptr);
    EXPECT_EQ(files.getLastError(), 0);
}

// ---- Confinement

TEST_F(FileTest, TheSandboxManagerKeepsToTheSandboxAndReadsTheBundle) {
    CTFileManager confined(CTFileManager::kSandbox);
    writeFile(outside + "/content.qvf", "outside");
    writeFile(root + "/Documents/mine.txt", "mine");

    struct Denied {
        const char* what;
        std::string path;
    } denied[] = {
        {"a system file", "/etc/hostname"},
        {"beside the sandbox", outside + "/content.qvf"},
        {"climbing out", root + "/Documents/../../elsewhere/content.qvf"},
    };
    for (const Denied& d : denied) {
        SCOPED_TRACE(d.what);
        confined.setLastError(0);
        EXPECT_FALSE(confined.exists(d.path.c_str()));
        EXPECT_EQ(confined.getLastError(), kAccessDenied);
        EXPECT_EQ(confined.openForReading(d.path.c_str()), nullptr);
        EXPECT_EQ(confined.getLastError(), kAccessDenied);
        EXPECT_EQ(confined.openFile(d.path.c_str(), kOpenWrite | kOpenCreate), nullptr);
        EXPECT_EQ(confined.getLastError(), kAccessDenied);
    }
    EXPECT_FALSE(confined.copyPath((outside + "/content.qvf").c_str(), (root + "/copy").c_str(), 0));
    EXPECT_EQ(confined.getLastError(), kAccessDenied);
    EXPECT_FALSE(exists(root + "/copy"));

    // A link inside the sandbox that leads out is refused when followed;
    // the link itself may be read and removed.
    fs::create_symlink("/", root + "/Documents/everything");
    confined.setLastError(0);
    IVantelFileReadOnly* through =
        confined.openForReading((root + "/Documents/everything/etc/hostname").c_str());
    EXPECT_EQ(through, nullptr);
    EXPECT_EQ(confined.getLastError(), kAccessDenied);
    EXPECT_FALSE(confined.isDirectory((root + "/Documents/everything").c_str()));
    EXPECT_TRUE(confined.isSymbolicLink((root + "/Documents/everything").c_str()));
    FolderEntry entry;
    EXPECT_EQ(confined.openFolderListing((root + "/Documents/everything").c_str(), &entry), nullptr);
    EXPECT_TRUE(confined.removeEntry((root + "/Documents/everything").c_str()));

    // Inside, everything works.
    IVantelFileReadOnly* mine = confined.openForReading((root + "/Documents/mine.txt").c_str());
    ASSERT_NE(mine, nullptr);
    delete mine;
    VantelFileString temp;
    ASSERT_TRUE(confined.createTempFile(&temp));
    EXPECT_EQ(fs::path(temp.utf8()).parent_path().string(), root + "/tmp");

    // The bundle: readable, not writable.
    const std::string bundle = base + "/Game.app";
    writeFile(bundle + "/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    hostfoundation::Bundle::setMainBundlePath(bundle);
    IVantelFileReadOnly* info = confined.openForReading((bundle + "/Info.plist").c_str());
    EXPECT_NE(info, nullptr);
    delete info;
    EXPECT_EQ(confined.openFile((bundle + "/Info.plist").c_str(), kOpenRead | kOpenWrite), nullptr);
    EXPECT_EQ(confined.getLastError(), kAccessDenied);
    EXPECT_FALSE(confined.deleteFile((bundle + "/Info.plist").c_str()));
    EXPECT_EQ(confined.getAccess((bundle + "/Info.plist").c_str()), 2);
    EXPECT_TRUE(exists(bundle + "/Info.plist"));

    // The first manager still reaches content outside.
    IVantelFileReadOnly* content = files.openForReading((outside + "/content.qvf").c_str());
    ASSERT_NE(content, nullptr);
    delete content;
}

// ---- Backup mark and whole-file helpers

// A folder on the path swapped for a link that leads out, by another thread
// between the manager's check and its open, over and over: no open ever
// reads or creates a file outside the sandbox. (Checking the path and then
// opening it by name let about one open in a few hundred through.)
TEST_F(FileTest, ALinkSwappedInAfterTheCheckNeverLeadsAnOpenOutside) {
    CTFileManager confined(CTFileManager::kSandbox);
    const std::string docs = root + "/Documents";
    writeFile(docs + "/d/f", "inside");
    writeFile(outside + "/f", "secret");
    fs::create_symlink(outside, docs + "/link");

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load())
            ::renameat2(AT_FDCWD, (docs + "/d").c_str(), AT_FDCWD, (docs + "/link").c_str(), RENAME_EXCHANGE);
    });
    int inside = 0, refused = 0, escaped = 0;
    for (int i = 0; i < 4000; ++i) {
        IVantelFileReadOnly* file = confined.openForReading((docs + "/d/f").c_str());
        if (file) {
            char bytes[16] = {};
            uint32_t count = 0;
            file->read(bytes, sizeof bytes, &count);
            (std::string(bytes, count) == "inside" ? inside : escaped) += 1;
            delete file;
        } else {
            refused += 1;
        }
        CTFile* made = confined.openFile((docs + "/d/new").c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
        delete made;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(escaped, 0);
    EXPECT_FALSE(exists(outside + "/new"));
    EXPECT_EQ(readFile(outside + "/f"), "secret");
    EXPECT_GT(inside, 0);
    EXPECT_GT(refused, 0);
}
TEST_F(FileTest, TheBackupMark) {
    const std::string folder = root + "/Documents/#SharedObjects";
    fs::create_directories(folder);
    EXPECT_FALSE(files.isExcludedFromBackup(folder.c_str()));
    ASSERT_TRUE(files.setExcludedFromBackup(folder.c_str(), true));
    EXPECT_TRUE(files.isExcludedFromBackup(folder.c_str()));
    ASSERT_TRUE(files.setExcludedFromBackup(folder.c_str(), false));
    EXPECT_FALSE(files.isExcludedFromBackup(folder.c_str()));
    EXPECT_TRUE(files.setExcludedFromBackup(folder.c_str(), false)) << "clearing twice";
    EXPECT_FALSE(files.setExcludedFromBackup((root + "/none").c_str(), true));
}

TEST_F(FileTest, WholeFilesAndLogs) {
    uint32_t length = 99;
    EXPECT_EQ(readWholeFile(&files, (root + "/missing").c_str(), &length), nullptr);
    EXPECT_EQ(length, 99u);
    writeFile(root + "/odd", "abc");
    char* data = readWholeFile(&files, (root + "/odd").c_str(), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(data, "abc\0\0\0", 6), 0);
    HXgc::systemFree(data);
    char buffer[4];
    EXPECT_TRUE(readFileExact(&files, (root + "/odd").c_str(), buffer, 3));
    EXPECT_FALSE(readFileExact(&files, (root + "/odd").c_str(), buffer, 4));

    const std::string path = root + "/w.txt";
    EXPECT_TRUE(writeWholeFile(&files, path.c_str(), "one", 3, 1));
    EXPECT_TRUE(writeWholeFile(&files, path.c_str(), "two", 3, 0));
    EXPECT_EQ(readFile(path), "onetwo");
    EXPECT_TRUE(writeWholeFile(&files, path.c_str(), "3", 1, 1));
    EXPECT_EQ(readFile(path), "3");
    EXPECT_FALSE(writeWholeFile(&files, (root + "/no/such/folder/x").c_str(), "x", 1, 1));

    const std::string logs = root + "/Documents/Logs";
    EXPECT_FALSE(writeLogText(&files, "log.txt", "", 0));
    EXPECT_FALSE(exists(logs + "/log.txt"));
    EXPECT_TRUE(writeLogText(&files, "log.txt", "a", 0));
    EXPECT_TRUE(writeLogText(&files, "log.txt", "b", 0));
    EXPECT_EQ(readFile(logs + "/log.txt"), "ab");
    EXPECT_FALSE(writeLogText(&files, "log.txt", "", 1)); // emptied, nothing written
    EXPECT_EQ(readFile(logs + "/log.txt"), "");

    std::string top = root + "/a/b";
    ASSERT_TRUE(findRootFolder(&top));
    EXPECT_EQ(top, "/");
    VantelFileString mapped;
    EXPECT_TRUE(files.toPlatformPath("/x/y", &mapped));
    EXPECT_STREQ(mapped.utf8(), "/x/y");
    EXPECT_TRUE(files.toDatabasePath("/x/z", &mapped));
    EXPECT_STREQ(mapped.utf8(), "/x/z");
    EXPECT_TRUE(files.setDownloadedMark("/x", "", "t", 1));
    EXPECT_FALSE(files.getDownloadedMark("/x"));
}

} // namespace
} // namespace player
