// The player's file manager: every piece of the player that touches files
// does so through one of these. It opens files as CTFile objects, answers
// existence and attribute queries, lists folders, creates, copies, moves and
// removes files and folders, makes temporary entries, names the standard
// folders of the application's sandbox, converts between paths and file
// URLs, and handles symbolic links and the backup-exclusion mark. Failures
// are a false or null result with an error id (2038, 3000-3014) left in
// lastError, which successes never clear.
//
// The standard folders are the sandbox's (the foundation stand-in's): home
// is its root, with Documents, Desktop, Library/Application Support,
// Library/Caches and tmp (the system temporary folder) inside. A manager
// made with kSandbox reach (the player's second manager, for script files,
// SQL and the encrypted store, and every worker thread's) admits only paths
// that lie, symbolic links resolved, inside the sandbox root or, for
// reading, the application bundle; anything else fails with 3001. The
// player's first manager (configuration, content beside the content file)
// reaches every path. Paths are UTF-8 with "/" separators.
//
// A manager and the files it opens are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/CTFile.h"
#include "player/foundation/FileErrors.h"
#include "player/foundation/VantelFileString.h"
#include "player/foundation/VantelString.h"

namespace player {

// Open flags of openFile.
enum FileOpenFlags : uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x10,
    kOpenTruncate = 0x20,
    kOpenAtEnd = 0x40,
    kOpenTempName = 0x80,
};

// A flag set is valid when it reads or writes, 0x10-0x80 come only with
// write, and no bit outside 0xF3 is set.
bool isValidOpenFlags(uint32_t flags);

// Negative gives 0 and 0xFFFFFFFF caps larger values; 1 when it clamped,
// else the low word is stored and the result is 0.
int32_t clampToUint32(int64_t value, uint32_t* out);

// One entry of a folder listing: kind 0 file, 1 folder (2 and 3, a folder's
// own and parent links, are never reported); the name relative to the listed
// folder, in Unicode normalization form C.
struct FolderEntry {
    enum Kind : int32_t { kFile = 0, kFolder = 1, kSelfLink = 2, kParentLink = 3 };
    int32_t kind = kFile;
    VantelFileString name;
};

// A listing of one folder level, in the file system's order.
class CTFolderListing {
public:
    virtual ~CTFolderListing();
    virtual bool next(FolderEntry* out);

protected:
    CTFolderListing() = default;

private:
    friend class CTFileManager;
    struct Enumerator;
    std::unique_ptr<Enumerator> enumerator_;
};

// The listing of the volumes' roots: "/" alone, handed out at opening.
class CTRootListing final : public CTFolderListing {
public:
    bool next(FolderEntry*) override { return false; }
};

class CTFileManager {
public:
    // Where a manager's paths may lead.
    enum Reach { kEverywhere, kSandbox };
    // The word every caller passes to configure.
    static constexpr uint32_t kConfigureWord = 0x104;

    explicit CTFileManager(Reach reach = kEverywhere);
    virtual ~CTFileManager();
    CTFileManager(const CTFileManager&) = delete;
    CTFileManager& operator=(const CTFileManager&) = delete;

    Reach reach() const { return reach_; }

    // ---- The 70 operations, in their order.
    // Documents + "Logs", created.
    virtual bool getLogsFolder(VantelFileString* out);
    // A fresh temporary file, read and write, removed when closed.
    virtual CTFile* openTemporaryFile();
    // Creates the file and starts at its end; truncate 1 empties it first.
    virtual IVantelFileAppendOnly* openForAppend(const char* path, int32_t truncate);
    virtual IVantelFileReadOnly* openForReading(const char* path);
    // Symbolic links followed.
    virtual bool exists(const char* path);
    // False (no error) when the attributes cannot be read.
    virtual bool getFileSize(const char* path, uint64_t* out);
    virtual bool deleteFile(const char* path);
    // newPath with a "/" is the destination; a bare name renames the source
    // within its folder.
    virtual bool movePath(const char* newPath, const char* sourcePath);
    // Milliseconds since 1970; no creation date gives the modification date.
    virtual bool getFileTimes(const char* path, double* creationMs, double* modificationMs);
    // 0 nothing there, 3 readable and writable, 2 readable only, 1 not readable.
    virtual int32_t getAccess(const char* path);
    // The listing with its first entry in *first; null (no error) when the
    // path does not exist, cannot be listed or holds nothing.
    virtual CTFolderListing* openFolderListing(const char* path, FolderEntry* first);
    virtual bool nextFolderEntry(CTFolderListing* listing, FolderEntry* out);
    // Null allowed.
    virtual bool closeFolderListing(CTFolderListing* listing);
    virtual bool getDocumentsFolder(VantelFileString* out);
    // tmp/.corvane/Vantel_Player, not created.
    virtual bool getPlayerTempFolder(VantelFileString* out);
    virtual bool toPlatformPath(const char* path, VantelFileString* out);
    // Every missing folder along the path; new ones take their parent's
    // owner, group and permissions.
    virtual bool createFolderPath(const char* path);
    // A link is unlinked, anything else removed as an empty folder.
    virtual bool removeEntry(const char* path);
    virtual bool getHomeFolder(VantelFileString* out);
    virtual void configure(uint32_t word);
    virtual bool setDownloadedMark(const char* path, const char* path2, const char* origin, int32_t flag);
    virtual bool getDownloadedMark(const char* path);
    virtual bool isDirectory(const char* path);
    // The folder (or file) with everything in it.
    virtual bool deleteFolderTree(const char* path);
    virtual bool getVolumeSpace(const char* path, double* freeBytes, double* totalBytes);
    // A folder gives 0.
    virtual bool getFileLength(const char* path, uint64_t* out);
    // file: URL with the reserved characters escaped too.
    virtual bool pathToUrl(const char* path, VantelString* url);
    // The platform's file URL, without a final "/" except for the root.
    virtual bool pathToFileUrl(const char* path, VantelString* url);
    // "?" and "#" stay part of the path.
    virtual bool urlToPath(const char* url, VantelFileString* path);
    // "?" stays part of the path; "#" starts a fragment.
    virtual bool urlToPathKeepQuery(const char* url, VantelFileString* path);
    virtual bool isHidden(const char* path);
    virtual bool isPackage(const char* path);
    // The entry itself, not followed.
    virtual bool isSymbolicLink(const char* path);
    virtual bool createSymbolicLink(const char* target, const char* linkPath);
    virtual bool readSymbolicLink(const char* path, VantelFileString* target);
    // A folder at the path: 3006.
    virtual CTFile* openFile(const char* path, uint32_t flags);
    virtual bool getUserFolder(VantelFileString* out);
    virtual bool getDesktopFolder(VantelFileString* out);
    virtual bool getDocumentsFolderForScript(VantelFileString* out);
    virtual bool getApplicationSupportFolder(VantelFileString* out);
    virtual bool getApplicationResourceFolder(VantelFileString* out);
    // New entries in the system temporary folder: files 0600, folders 0700.
    virtual bool createTempFile(VantelFileString* out);
    virtual bool createTempFolder(VantelFileString* out);
    virtual bool copyPath(const char* source, const char* destination, int32_t overwrite);
    virtual bool movePathTo(const char* source, const char* destination, int32_t overwrite);
    // There is no trash: removes for good.
    virtual bool moveToTrash(const char* path);
    virtual CTRootListing* openRootListing(FolderEntry* first);
    // Resolves one link, or the letter case of each component.
    virtual bool canonicalizePath(VantelFileString* path);
    virtual bool getFreeSpace(const char* path, double* freeBytes);
    virtual bool openWithDefaultApplication(const char* path);
    virtual bool isBlacklisted(const char* path);
    virtual bool toDatabasePath(const char* path, VantelFileString* out);
    virtual int32_t getLastError();
    virtual const char* toNativePath(const char* path);
    // Reopens standard error on the path ("w" when truncate, else "a").
    virtual bool redirectStandardError(const char* path, int32_t truncate);
    // This file system keeps no creator codes: 0 for what exists.
    virtual uint32_t getCreatorCode(const char* path);
    virtual bool createTempFileIn(const char* folder, VantelFileString* out);
    virtual bool createTempFolderIn(const char* folder, VantelFileString* out);
    virtual bool getCachesFolder(VantelFileString* out);
    virtual void setLastError(int32_t error);
    // A new empty file (0600) in the sandbox's tmp; its path.
    virtual bool makeTempName(VantelFileString* out);
    virtual bool getSystemTempFolder(VantelFileString* out);

    // ---- Routines called directly
    // The application bundle's folder.
    static bool bundlePath(VantelFileString* out);
    // The excluded-from-backup mark of the item; false when the file system
    // keeps no such value.
    bool setExcludedFromBackup(const char* path, bool exclude);
    bool isExcludedFromBackup(const char* path);
    // Lets content started under another file name find its shared objects.
    bool linkContentFileAlias(const char* objectPath);
    // Renames the file at source over target in one step (what was there is
    // replaced) and syncs the target's folder.
    bool replaceFile(const char* target, const char* source);
    // A classic "Volume:folder:file" path as a POSIX path; other paths are
    // copied. False (out = path) when the conversion fails.
    bool resolveColonPath(const char* path, VantelFileString* out);
    // Whether a volume's name (an entry of "/Volumes/") begins the text.
    static bool startsWithVolumeName(const char* text);
    // The player's own configuration folder: $XDG_CONFIG_HOME/nimbra, or
    // "config" under NIMBRA_USER_ROOT; not created.
    bool configFolder(VantelFileString* out);

    // Whether the manager may touch the path (writing or only reading);
    // 3001 in lastError when not. followLast 0 checks the entry itself, not
    // what a link there points to.
    bool admits(const char* path, bool forWriting, bool followLast = true);

private:
    friend class CTFile;
    CTFile* openRoutine(const char* path, uint32_t flags);
    // admits, with the root it admitted the path under and the path with
    // its links resolved (both physical).
    bool admitsUnder(const char* path, bool forWriting, bool followLast, std::string* root,
                     std::string* resolved);
    // A sandboxed manager's open: the check and the open are one walk from
    // the admitting root's descriptor, so a link swapped in between them
    // cannot lead the open outside.
    CTFile* openSandboxed(const std::string& path, const std::string& actual, uint32_t flags);
    bool folderResult(const std::string& path, bool normalize, VantelFileString* out);
    bool tempEntry(const std::string& folder, bool folderEntry, VantelFileString* out);
    bool copyOrMove(const char* source, const char* destination, int32_t overwrite, bool move);
    bool fail(int32_t error) {
        lastError_ = error;
        return false;
    }

    int32_t lastError_ = 0;
    Reach reach_;
};

// Calls canonicalizePath until the path stops changing (at most 30 passes);
// the input is replaced only then.
bool canonicalizePathFully(CTFileManager* files, VantelFileString* path);
// Creates the folder that holds path; false when path has no "/".
bool ensureParentFolder(CTFileManager* files, const char* path);
// The whole file followed by three zero bytes (so that UTF-16 text ends in a
// whole NUL unit too), in a block the caller frees with systemFree; null
// when it cannot be read whole or is 4 GB or more. *length gets the size.
char* readWholeFile(CTFileManager* files, const char* path, uint32_t* length);
// Opens for appending (truncating when truncate is 1), writes the bytes in
// one checked write and closes; true when they were written.
bool writeWholeFile(CTFileManager* files, const char* path, const void* bytes, uint32_t length,
                    int32_t truncate);
// The same into the named file of the "Logs" folder. An empty text with
// truncate 0 opens nothing; with truncate 1 it empties (and creates) the
// file. True only when bytes were written.
bool writeLogText(CTFileManager* files, const char* fileName, const char* text, int32_t truncate);
// True only when exactly n bytes were read from the start of the file.
bool readFileExact(CTFileManager* files, const char* path, void* buffer, uint32_t n);
// Replaces path by its topmost folder, taking the parent until it stops
// changing; false after 30 steps or for a path without "/".
bool findRootFolder(std::string* path);

} // namespace player
