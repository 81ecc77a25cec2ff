// The player's file service over real files. Its folders follow the XDG
// layout under the user's home: configuration in $XDG_CONFIG_HOME/nimbra,
// documents in $XDG_DOCUMENTS_DIR (else ~/Documents), the temporary folder in
// $TMPDIR (else /tmp) plus ".corvane/Vantel_Player". NIMBRA_USER_ROOT, when
// set, replaces all three by "config", "Documents" and "tmp" under it, so
// tests work in a folder of their own. Paths are UTF-8 with "/" separators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/foundation/VantelFileString.h"

namespace player {

// Open-mode bits.
enum FileOpenMode : uint32_t {
    kOpenRead = 0x1,
    kOpenWrite = 0x2,
    kOpenCreate = 0x10,
    kOpenTruncate = 0x20,
    kOpenAtEnd = 0x40,
    kOpenTemporary = 0x80,
};

// A mode is valid when it reads or writes, the create, truncate, at-end and
// temporary bits come only with write, and no bit outside 0xF3 is set.
bool isValidOpenMode(uint32_t flags);

// Negative gives 0 and 0xFFFFFFFF caps larger values; 1 when it clamped,
// else the low word is stored and the result is 0.
int32_t clampToUint32(int64_t value, uint32_t* out);

class CTFileManager;

// An open file of the file service.
class PlatformFile {
public:
    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // The count read (0 at the end or on an error).
    uint32_t read(void* buffer, uint32_t n);
    // The count written.
    uint32_t write(const void* data, uint32_t n);
    uint32_t append(const void* data, uint32_t n);
    // Write and append refused (0) unless the volume that holds the file has
    // more free space than one hundredth of its size.
    uint32_t guardedWrite(const void* data, uint32_t n);
    uint32_t guardedAppend(const void* data, uint32_t n);
    // -1 when it cannot be had.
    int64_t size() const;
    void close();

private:
    friend class CTFileManager;
    PlatformFile(CTFileManager* owner, int fd, std::string path)
        : owner_(owner), fd_(fd), path_(std::move(path)) {}
    bool hasRoom() const;

    CTFileManager* owner_;
    int fd_;
    std::string path_;
};

class CTFileManager {
public:
    // Kinds of folder entries.
    enum EntryKind : int32_t { kEntryFile = 0, kEntryFolder = 1, kEntryLink = 2, kEntryOther = 3 };
    struct FolderEntry {
        int32_t kind;
        std::string name;
    };

    // brokerSetting: the UseBrokerProcess setting, ignored on this platform.
    explicit CTFileManager(int32_t brokerSetting = 0);
    virtual ~CTFileManager() = default;
    CTFileManager(const CTFileManager&) = delete;
    CTFileManager& operator=(const CTFileManager&) = delete;

    // ---- Folders (not created, except the "Logs" folder)
    bool configFolder(VantelFileString* out);
    bool documentsFolder(VantelFileString* out);
    bool temporaryFolder(VantelFileString* out);
    // The documents folder plus "Logs", created with all missing levels;
    // false when it cannot be created.
    bool logFolder(VantelFileString* out);

    // ---- Files and folders
    bool exists(const char* path);
    bool isFolder(const char* path);
    // False when the size cannot be had.
    bool fileSize(const char* path, int64_t* out);
    bool deleteFile(const char* path);
    bool createFile(const char* path);
    // New levels take the permissions of their parent.
    bool createFolders(const char* path);
    // The entries of a folder without "." and "..".
    bool listFolder(const char* path, std::vector<FolderEntry>* out);
    // The path without its last component; "/" is its own parent.
    bool parentOf(const char* path, std::string* out);
    bool volumeSpace(const char* path, uint64_t* size, uint64_t* free);
    // Reopens the process's standard error onto path in mode "w" or "a".
    virtual bool reopenStandardError(const char* path, const char* mode);
    // Null when the mode is not valid or the file cannot be opened.
    PlatformFile* open(const char* path, uint32_t mode);

    // ---- Whole-file operations
    // The whole file followed by zero bytes (so that UTF-16 text ends in a
    // whole NUL unit too), in a block the caller frees with systemFree;
    // null when the file is missing, unreadable, 4 GB or more or read short.
    // length receives the file's size.
    char* readWholeFile(const char* path, uint32_t* length);
    // True only when exactly n bytes were read from the start.
    bool readFileExact(const char* path, void* buffer, uint32_t n);
    // Creates the file when missing; truncate 1 empties it first, 0 appends.
    // The count written; 0 when the file cannot be opened.
    uint32_t writeFileData(const char* path, const void* data, uint32_t n, int32_t truncate);
    // The same into the named file of the "Logs" folder. An empty text with
    // truncate 0 opens nothing; with truncate 1 it empties (and creates) the
    // file. True only when bytes were written.
    bool writeLogText(const char* fileName, const char* text, int32_t truncate);
    // Creates the folder that holds path; false when path has no "/".
    bool ensureParentFolder(const char* path);
    // Copies the path unchanged.
    bool mapPath(const char* from, VantelFileString* to);
    // Hooks of the file download; nothing to do on this platform.
    bool afterDownloadSaved(const char* path, const char* text1, const char* text2, int32_t flag);
    bool afterDownloadDone(const char* path);

private:
    bool rootFolder(const char* rootChild, const char* xdgVariable, const char* homeRelative,
                    VantelFileString* out);
};

// Replaces path by its topmost folder, asking for the parent until it stops
// changing; false after 30 steps or when a parent cannot be had.
bool findRootFolder(CTFileManager* files, std::string* path);

} // namespace player
