// The application's sandbox and file queries. The sandbox root is
// NIMBRA_USER_ROOT when set (as the player's file service uses it), else
// $XDG_DATA_HOME (default ~/.local/share) / the bundle identifier; it holds
// Documents, Library/Application Support, Library/Caches,
// Library/Preferences and tmp, made on first use as an installation would.
//
// The item operations below stand for the framework's file manager: they
// report failures as false with the POSIX error, the only error domain this
// platform has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hostfoundation {

class FileManager {
public:
    enum class Directory { Documents, Desktop, ApplicationSupport, Caches, Preferences, Temporary };

    // What the attributes of an item give (symbolic links followed unless
    // asked otherwise).
    struct Attributes {
        enum class Type { File, Folder, Link, Other } type = Type::Other;
        uint64_t size = 0;
        bool hasCreationDate = false;
        double creationSeconds = 0;
        double modificationSeconds = 0;
        uint32_t ownerId = 0, groupId = 0;
        std::string ownerName, groupName; // "" when the id has no name
        uint32_t permissions = 0;
    };

    // The root folder, without a trailing "/".
    static std::string sandboxRoot();
    // A folder of the sandbox, made when missing ("" when it cannot be).
    static std::string directory(Directory which);

    // The search-path query for a folder kind in the user's domain: one
    // path, the sandbox folder of that kind (its home-relative "~/..." form
    // without tilde expansion). The folder is not created.
    static std::vector<std::string> searchPathForDirectories(Directory which, bool expandTilde);

    // The application's home folder: the sandbox root.
    static std::string homeDirectory();

    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Makes the folder and the ones above it; false with *error when it
    // cannot.
    static bool createDirectories(const std::string& path, std::string* error);

    static bool attributesOfItem(const std::string& path, bool followLinks, Attributes* out, int* error);
    // One folder (not the ones above it), with mode 0777 less the umask.
    static bool createDirectory(const std::string& path, int* error);
    // An empty file, failing when something exists at the path.
    static bool createFile(const std::string& path, int* error);
    // Owner, group and permissions of an item; ids of -1 are left alone.
    static bool setOwnerAndPermissions(const std::string& path, int64_t ownerId, int64_t groupId,
                                       int64_t permissions, int* error);
    // Copies a file, a link (as a link) or a folder with everything in it;
    // fails with EEXIST when something exists at the destination. A copy
    // that fails part way is removed again.
    static bool copyItem(const std::string& source, const std::string& destination, int* error);
    // Renames; across file systems copies and then removes the source.
    // Fails with EEXIST when something exists at the destination.
    static bool moveItem(const std::string& source, const std::string& destination, int* error);
    // Removes a file, a link (not what it points to) or a folder with
    // everything in it.
    static bool removeItem(const std::string& path, int* error);
    // Renames a file over the destination in one step (whatever is there is
    // replaced) and syncs the folder that holds it, so that after a crash
    // the destination is the old file or the new one.
    static bool replaceItem(const std::string& source, const std::string& destination, int* error);
    // A new empty file (mode 0600) or folder (mode 0700) from a template
    // ending in "XXXXXX"; *path receives its name.
    static bool makeTemporaryFile(const std::string& templatePath, std::string* path, int* error);
    static bool makeTemporaryFolder(const std::string& templatePath, std::string* path, int* error);

    // The excluded-from-backup value of an item, kept as the user extended
    // attribute "user.nimbra.excludedFromBackup". Both fail (ENOTSUP) where
    // the file system keeps no user attributes, as when the key is missing.
    static bool setExcludedFromBackup(const std::string& path, bool excluded, int* error);
    static bool excludedFromBackup(const std::string& path, bool* excluded, int* error);

    // The entries of one folder, one level deep, without "." and "..", in
    // the order the file system gives them.
    class DirectoryEnumerator {
    public:
        static std::unique_ptr<DirectoryEnumerator> open(const std::string& path, int* error);
        ~DirectoryEnumerator();
        DirectoryEnumerator(const DirectoryEnumerator&) = delete;
        DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;
        // False when exhausted.
        bool next(std::string* name);

    private:
        explicit DirectoryEnumerator(void* dir) : dir_(dir) {}
        void* dir_;
    };

    // The name the sandbox and the preferences use for the application: the
    // bundle identifier when it is a plain name ([A-Za-z0-9._-], not
    // beginning with "."), else the executable's file name, so that an
    // identifier cannot lead a path elsewhere.
    static std::string applicationName();
};

} // namespace hostfoundation
