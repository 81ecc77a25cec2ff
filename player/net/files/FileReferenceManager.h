// The player's file references: every record, the one file dialog that may
// be open at a time, and the tick that collects a dialog's answer, delivers
// it as events, and runs the transfers of the active records. Made on
// first use (PlayerFileReferences::ensureFileReferenceManager) and ticked
// from the player's service list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/FileDialogs.h"
#include "player/core/PlayerService.h"
#include "player/foundation/TSafeThread.h"

namespace HXgc {
class GCWeakRef;
}

namespace player {

class CorePlayer;
class FileReference;
class FileReferenceOwner;
class LegacyPlayer;
class ScriptObject;
class SecurityContext;

// The filters a dialog offers: (description, extension pattern, macType).
using FileFilterList = std::vector<FileDialogFilter>;

// A legacy filter array: 1 to 1,023 objects, each with non-empty
// "description" and "extension"; either all have a non-empty "macType" or
// none has one (the first decides). Null rejects.
std::unique_ptr<FileFilterList> parseLegacyFileFilters(LegacyPlayer& player, ScriptObject* array);

// The script side of a list browse: its events, and a new file reference
// object for each chosen path (its record answered, null when none was
// made).
class FileReferenceListOwner {
public:
    virtual ~FileReferenceListOwner() = default;
    virtual void listSelected() = 0;
    virtual void listCancelled() = 0;
    virtual FileReference* appendChosenFile(const std::string& path, const std::string& name) = 0;
    virtual uint32_t chosenCount() = 0;
    virtual FileReference* chosenAt(uint32_t index) = 0;
};

// One open dialog. States: 1 started, 2 answered and not yet collected,
// 3 files chosen, 4 cancelled, 5 download destination chosen, 6 download
// cancelled, 7 save destination chosen, 8 save cancelled.
class BrowseInfo {
public:
    enum State : int32_t {
        kStarted = 1,
        kAnswered = 2,
        kSelected = 3,
        kCancelled = 4,
        kDownloadChosen = 5,
        kDownloadCancelled = 6,
        kSaveChosen = 7,
        kSaveCancelled = 8
    };
    BrowseInfo(CorePlayer* player, SecurityContext* context);
    virtual ~BrowseInfo();
    BrowseInfo(const BrowseInfo&) = delete;
    BrowseInfo& operator=(const BrowseInfo&) = delete;

    // State 1, then the dialog: on its own thread when the player runs them
    // so, else waited for in the player's modal section.
    void start();
    virtual void show() = 0;
    virtual void wait();
    virtual void collect() = 0;
    virtual void deliver(int32_t code, int32_t detail) = 0;
    virtual FileReference* target() const { return nullptr; }
    virtual void setTarget(FileReference*) {}
    virtual uint32_t fileCount() const { return target() ? 1 : 0; }
    virtual FileReference* fileAt(uint32_t) const { return target(); }

    int32_t state() const { return state_.load(); }
    void setState(int32_t state) { state_.store(state); }
    CorePlayer* player() const { return player_; }
    SecurityContext* context() const { return context_; }
    std::string initialPath;
    std::unique_ptr<std::string> title;

protected:
    // Open kinds: 2 when the open dialog finished, else 4.
    void waitForOpenDialog();
    const char* initialPathOrNull() const { return initialPath.empty() ? nullptr : initialPath.c_str(); }
    const char* titleOrNull() const { return title ? title->c_str() : nullptr; }

    CorePlayer* player_;
    SecurityContext* context_;

private:
    static int32_t threadBody(void* self);
    std::atomic<int32_t> state_{0};
    TSafeThread thread_;
};

class FileReferenceManager : public PlayerService {
public:
    explicit FileReferenceManager(CorePlayer* player);
    ~FileReferenceManager() override;

    // The player's manager, made on first use; null when the player has
    // none to make.
    static FileReferenceManager* of(CorePlayer* player);

    // A record for a script object (the owner answers for it) or for a
    // legacy object (kind 45, the record its native data).
    FileReference* createForScriptObject(FileReferenceOwner* owner, const void* scriptObject);
    FileReference* createForLegacyObject(ScriptObject* legacyObject);

    bool hasDialog() const { return dialog_ != nullptr; }
    BrowseInfo* dialog() const { return dialog_.get(); }
    bool browse(FileReference* record, std::unique_ptr<FileFilterList> filters);
    bool browseList(FileReferenceListOwner* list, const void* listObject, SecurityContext* context,
                    std::unique_ptr<FileFilterList> filters);
    bool browseLegacyList(ScriptObject* list, std::unique_ptr<FileFilterList> filters);
    // Starts loading the record's file into its owner's byte array; false
    // while a load runs.
    bool load(FileReference* record);
    // 1 started (or no record); -1 another dialog is open (the save's gate
    // is released unconfirmed first, so its worker ends without writing).
    int32_t save(FileReference* record, const std::string* defaultName);
    // Opens the save dialog of a download (1, or no record); -1 another
    // dialog is open; -2 the URL does not resolve; -3 no file name comes
    // from the URL; -4 the name from the URL is not a valid file name. Once
    // a destination is chosen, the download loader fetches the URL into it.
    virtual int32_t download(FileReference* record, const std::string& url, const std::string* defaultName);

    void forget(FileReference* record);
    void activate(FileReference* record);
    void deactivate(FileReference* record);
    // The owner of a record is being destroyed: the next tick deletes the
    // record without events (nothing when the tick deleted it already).
    void ownerGone(FileReference* record, const FileReferenceOwner* owner);
    FileReference* records() const { return allRecords_; }

    void tick() override;
    void shutdown() override;

    // The legacy list form's "fileList" entries (one per chosen path).
    void addLegacyListEntry(ScriptObject* list, const std::string& path);

protected:
    CorePlayer* player_;

    // What this platform's download does before it refuses: the record's
    // file information cleared, its caller's context bound, the URL
    // resolved; 0, or -2 when the URL does not resolve.
    int32_t platformDownload(FileReference* record, const std::string& url);

private:
    void startDialog(std::unique_ptr<BrowseInfo> dialog);
    void deleteRecord(FileReference* record);
    std::unique_ptr<BrowseInfo> dialog_;
    FileReference* allRecords_ = nullptr;
    FileReference* activeRecords_ = nullptr;
};

// The legacy objects' accessor properties and kind.
constexpr uint8_t kLegacyFileReferenceKind = 45;
constexpr uint32_t kLegacyFileReferenceClass = 2204;
constexpr uint32_t kLegacyFileReferenceListClass = 2205;
void legacyFileReferenceNative(LegacyPlayer& player, struct LegacyNativeCall& call);
void legacyFileReferenceListNative(LegacyPlayer& player, struct LegacyNativeCall& call);
// Defines "name", "type", ... on a legacy object, marks it kind 45 and
// gives it a record.
FileReference* makeLegacyFileReference(CorePlayer* player, FileReferenceManager* manager,
                                       ScriptObject* object);

// The administrator's rules for a caller: reading local files, uploads and
// downloads (each blocked unless the host is one of the enabled domains).
struct FileAdminRules {
    bool readDisabled = false;
    bool uploadBlocked = false;
    bool downloadBlocked = false;
};
FileAdminRules fileAdminRules(CorePlayer* player, const SecurityContext* context, const std::string& host);

} // namespace player
