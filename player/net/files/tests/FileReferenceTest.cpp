// File references over a headless player: the legacy natives through the
// rows of classes 2204 and 2205, the dialogs and the manager's tick, and
// the load and save transfers (with a test player whose dialogs pick a
// path, since this platform's dialogs pick none).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/foundation/CTFileManager.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/net/files/FileReference.h"
#include "player/net/files/FileReferenceManager.h"
#include "player/net/files/HttpUploadFileReference.h"
#include "player/net/files/UploadBodySource.h"
#include "player/net/http/CFHttpClient.h"
#include "player/net/http/tests/RecorderPeer.h"

namespace player::testing {
namespace {

// A player whose dialogs answer what the test sets: an open dialog's paths,
// a save dialog's destination.
class DialogTestPlayer : public HeadlessPlayer, public FileDialogHost {
public:
    DialogTestPlayer(CTGlobals* globals, HXgc::GC* gc) : HeadlessPlayer(globals, gc) {
        fileReferences().setFileDialogs(this);
    }
    ~DialogTestPlayer() override { fileReferences().setFileDialogs(nullptr); }
    void showOpenFileDialog(int32_t, bool multiple, SecurityContext*,
                            const std::vector<FileDialogFilter>* filters, const char*, const char*) override {
        ++opened;
        lastMultiple = multiple;
        lastFilterCount = filters ? int32_t(filters->size()) : -1;
    }
    bool fetchOpenFileDialogResult(std::vector<std::string>* paths) override {
        if (!openPaths) return FileDialogHost::fetchOpenFileDialogResult(paths);
        *paths = *openPaths;
        return true;
    }
    bool saveFileDialogFinished() override {
        return savePath.has_value() || FileDialogHost::saveFileDialogFinished();
    }
    bool fetchChosenFile(ChosenFile* out) override {
        if (!savePath) return FileDialogHost::fetchChosenFile(out);
        out->path = *savePath;
        out->handle = 7;
        return true;
    }
    std::optional<std::vector<std::string>> openPaths;
    std::optional<std::string> savePath;
    int opened = 0;
    bool lastMultiple = false;
    int32_t lastFilterCount = -2;
};

// The script side of a record as a test sees it.
class RecordingOwner : public FileReferenceOwner {
public:
    void fileEvent(Plain type) override {
        static const char* const kNames[] = {"select", "cancel", "open", "complete"};
        events.push_back(kNames[type]);
    }
    void fileProgress(uint32_t done, uint32_t total) override {
        events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    void fileIOError(int32_t id, const std::string& url) override {
        events.push_back("ioError " + std::to_string(id) + (url.empty() ? "" : " " + url));
    }
    void fileSecurityError(int32_t id, const std::string&, const std::string&) override {
        events.push_back("securityError " + std::to_string(id));
    }
    bool loadSetLength(uint32_t length) override {
        loaded.assign(length, 0);
        loadPosition = 0;
        return true;
    }
    void loadAppend(const uint8_t* bytes, uint32_t count) override {
        if (loaded.size() < loadPosition + count) loaded.resize(loadPosition + count);
        std::copy(bytes, bytes + count, loaded.begin() + loadPosition);
        loadPosition += count;
    }
    void loadFinished() override { loadPosition = 0; }
    uint32_t saveLength() override { return uint32_t(toSave.size() - savePosition); }
    uint32_t saveRead(uint8_t* out, uint32_t maximum) override {
        const uint32_t n = std::min<uint32_t>(maximum, uint32_t(toSave.size() - savePosition));
        std::copy(toSave.begin() + savePosition, toSave.begin() + savePosition + n, out);
        savePosition += n;
        return n;
    }
    bool transfersEnabled() override { return true; }
    SecurityContext* ownerContext() override { return context; }
    void fileHttpStatus(bool responseStatus, int32_t status, const std::string&, const std::string&,
                        const std::string& headers) override {
        events.push_back(std::string(responseStatus ? "httpResponseStatus " : "httpStatus ") +
                         std::to_string(status));
        if (responseStatus) responseHeaders = headers;
    }
    void fileUploadData(const std::string& text) override { events.push_back("uploadCompleteData " + text); }
    bool hearsHttpResponseStatus() override { return hearsResponseStatus; }
    // The record is the owner's to free once the manager is gone.
    void managerGone() override {
        managerWent = true;
        delete record;
        record = nullptr;
    }

    std::vector<std::string> events;
    std::vector<uint8_t> loaded;
    uint32_t loadPosition = 0;
    std::vector<uint8_t> toSave;
    uint32_t savePosition = 0;
    FileReference* record = nullptr;
    bool managerWent = false;
    SecurityContext* context = nullptr;
    bool hearsResponseStatus = false;
    std::string responseHeaders;
};

// What the legacy listeners were sent through "broadcastMessage".
std::vector<std::string> gBroadcasts;
void recordBroadcast(LegacyPlayer& player, LegacyNativeCall& call) {
    std::string line;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        if (i) line += " ";
        const ScriptAtom a = call.argument(i);
        line += a.unboxed().isObject() ? std::string("[object]") : player.atomToText(a);
    }
    gBroadcasts.push_back(line);
}

std::vector<uint8_t> patternBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i * 131) ^ (i >> 11));
    return bytes;
}

class FileReferenceTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(new DialogTestPlayer(globals.get(), gc));
        gBroadcasts.clear();
        char dir[] = "/tmp/file-reference-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        folder = dir;
    }
    void TearDown() override {
        CorePlayerTest::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    DialogTestPlayer& p() { return *static_cast<DialogTestPlayer*>(player()); }
    template <class Body>
    void inPlayer(Body&& body) {
        ASSERT_TRUE(enterPlayer(p(), [&] { body(p()); }));
    }
    FileReferenceManager* manager() { return FileReferenceManager::of(&p()); }
    // A new owner (they outlive the player) with its record.
    RecordingOwner& owner() { return owners.emplace_back(); }
    FileReference* recordFor(RecordingOwner& o) {
        o.record = manager()->createForScriptObject(&o, nullptr);
        return o.record;
    }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // Ticks until the owner has seen `last` (at most 20,000 ticks of 1 ms),
    // giving the events each tick brought.
    std::vector<std::vector<std::string>> tickUntil(RecordingOwner& owner, const std::string& last) {
        std::vector<std::vector<std::string>> perTick;
        for (int i = 0; i < 20000; ++i) {
            const size_t before = owner.events.size();
            inPlayer([&](CorePlayer& player) { player.services().tickAll(); });
            if (owner.events.size() != before)
                perTick.emplace_back(owner.events.begin() + before, owner.events.end());
            for (size_t e = before; e < owner.events.size(); ++e)
                if (owner.events[e] == last) return perTick;
            usleep(1000);
        }
        ADD_FAILURE() << "no " << last;
        return perTick;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) inPlayer([&](CorePlayer& player) { player.services().tickAll(); });
    }

    // A legacy call of (class, method) with this and the arguments.
    ScriptAtom callLegacy(uint32_t classId, uint32_t method, ScriptObject* self,
                          std::vector<ScriptAtom> arguments = {}) {
        ScriptAtom function;
        makeLegacyNative(p().legacy(), classId, method, false, &function);
        LegacyNativeCall call;
        call.thisAtom = ScriptAtom::fromObjectPointer(self);
        call.arguments = arguments.data();
        call.argumentCount = int32_t(arguments.size());
        EXPECT_TRUE(p().legacy().callNative(function.asObject(), call));
        ScriptAtom::release(&function);
        return call.result;
    }
    // A legacy object whose "broadcastMessage" records what it is sent.
    ScriptObject* listenedObject() {
        ScriptObject* object = p().legacy().createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
        ScriptObject* native = p().legacy().createScriptObject(4);
        native->setNativeFunction(recordBroadcast);
        object->setVariable(p().legacy().nameToAtom("broadcastMessage"),
                            ScriptAtom::fromObjectPointer(native));
        return object;
    }
    ScriptObject* filterObject(const char* description, const char* extension, const char* macType) {
        ScriptObject* entry = p().legacy().createScriptObject(4);
        if (description) entry->setStringVariable("description", description);
        if (extension) entry->setStringVariable("extension", extension);
        if (macType) entry->setStringVariable("macType", macType);
        return entry;
    }

    std::string folder;
    std::deque<RecordingOwner> owners;
};

// ---- The legacy form, through the dispatch table's rows

TEST_F(FileReferenceTest, LegacyBrowseCancelsAfterTwoTicksWithOneBroadcast) {
    inPlayer([&](CorePlayer& player) {
        player.urlChecks().setUserActionInProgress(true);
        ScriptObject* object = listenedObject();
        HXgc::GCRoot root(gc, &object, sizeof object);
        callLegacy(2204, 200, object);
        EXPECT_EQ(object->kind(), kLegacyFileReferenceKind);
        EXPECT_TRUE(object->findVariableNamed("creationDate")) << "accessors defined";
        EXPECT_TRUE(callLegacy(2204, 0, object).word() == ScriptAtom::fromBool(true).word());
        EXPECT_EQ(p().opened, 1);
        EXPECT_FALSE(callLegacy(2204, 0, object).word() == ScriptAtom::fromBool(true).word())
            << "a second browse while the dialog is open";
        // Before a choice there is no name.
        EXPECT_TRUE(callLegacy(2204, 300, object).isUndefined());
        gBroadcasts.clear();
        player.services().tickAll();
        EXPECT_TRUE(gBroadcasts.empty()) << "the first tick only collects";
        player.services().tickAll();
        EXPECT_EQ(gBroadcasts, (std::vector<std::string>{"onCancel [object]"}));
        player.services().tickAll();
        EXPECT_EQ(gBroadcasts.size(), 1u);
        EXPECT_TRUE(callLegacy(2204, 0, object).word() == ScriptAtom::fromBool(true).word())
            << "the next browse may open";
        // Not while nobody acts.
        player.services().tickAll();
        player.services().tickAll();
        player.urlChecks().setUserActionInProgress(false);
        EXPECT_FALSE(callLegacy(2204, 0, object).word() == ScriptAtom::fromBool(true).word());
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    });
}

TEST_F(FileReferenceTest, LegacyFilterArrays) {
    inPlayer([&](CorePlayer& player) {
        player.urlChecks().setUserActionInProgress(true);
        ScriptObject* object = listenedObject();
        HXgc::GCRoot root(gc, &object, sizeof object);
        callLegacy(2204, 200, object);
        auto arrayOf = [&](int n, auto entry) {
            ScriptObject* array = player.legacy().createArray(uint32_t(n) + 1);
            for (int i = 0; i < n; ++i) array->appendElement(ScriptAtom::fromObjectPointer(entry(i)));
            return array;
        };
        auto plain = [&](int) { return filterObject("Images", "*.jpg;*.png", nullptr); };
        struct Case {
            const char* what;
            ScriptObject* array;
            bool accepted;
        } cases[] = {
            {"1,023 entries", arrayOf(1023, plain), true},
            {"1,024 entries", arrayOf(1024, plain), false},
            {"an empty array", arrayOf(0, plain), false},
            {"an entry without extension",
             arrayOf(2,
                     [&](int i) {
                         return i ? filterObject("Text", nullptr, nullptr)
                                  : filterObject("Images", "*.jpg", nullptr);
                     }),
             false},
            {"an empty description", arrayOf(1, [&](int) { return filterObject("", "*.jpg", nullptr); }),
             false},
            {"macType first, then none",
             arrayOf(2,
                     [&](int i) {
                         return i ? filterObject("Text", "*.txt", nullptr)
                                  : filterObject("Images", "*.jpg", "JPEG");
                     }),
             false},
            {"none first, then macType",
             arrayOf(2,
                     [&](int i) {
                         return i ? filterObject("Text", "*.txt", "TEXT")
                                  : filterObject("Images", "*.jpg", nullptr);
                     }),
             false},
            {"an empty macType", arrayOf(1, [&](int) { return filterObject("Images", "*.jpg", ""); }), false},
            {"macType on every entry",
             arrayOf(2,
                     [&](int i) {
                         return filterObject(i ? "Text" : "Images", i ? "*.txt" : "*.jpg",
                                             i ? "TEXT" : "JPEG");
                     }),
             true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const int openedBefore = p().opened;
            const bool answer =
                callLegacy(2204, 0, object, {ScriptAtom::fromObjectPointer(c.array)}).word() ==
                ScriptAtom::fromBool(true).word();
            EXPECT_EQ(answer, c.accepted);
            EXPECT_EQ(p().opened - openedBefore, c.accepted ? 1 : 0) << "a rejected list opens no dialog";
            if (c.accepted) {
                EXPECT_EQ(p().lastFilterCount, c.array->arrayLength());
            }
            player.services().tickAll();
            player.services().tickAll();
        }
        // Something that is no object is rejected too.
        EXPECT_FALSE(callLegacy(2204, 0, object, {ScriptAtom::fromInt(3, gc)}).word() ==
                     ScriptAtom::fromBool(true).word());
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    });
}

TEST_F(FileReferenceTest, LegacyListBrowseFillsFileListAndBroadcastsOnTheList) {
    const std::string a = file("a.tar.gz", patternBytes(10));
    inPlayer([&](CorePlayer& player) {
        player.urlChecks().setUserActionInProgress(true);
        ScriptObject* list = listenedObject();
        HXgc::GCRoot root(gc, &list, sizeof list);
        // This platform's dialog: cancelled after two ticks.
        EXPECT_TRUE(callLegacy(2205, 0, list).word() == ScriptAtom::fromBool(true).word());
        EXPECT_TRUE(p().lastMultiple);
        EXPECT_FALSE(callLegacy(2205, 0, list).word() == ScriptAtom::fromBool(true).word());
        player.services().tickAll();
        player.services().tickAll();
        EXPECT_EQ(gBroadcasts, (std::vector<std::string>{"onCancel [object]"}));
        // A dialog that picks two paths: two references in "fileList".
        p().openPaths = std::vector<std::string>{a, folder + "/README"};
        EXPECT_TRUE(callLegacy(2205, 0, list).word() == ScriptAtom::fromBool(true).word());
        player.services().tickAll();
        player.services().tickAll();
        EXPECT_EQ(gBroadcasts.back(), "onSelect [object]");
        ScriptVariable* slot = list->findVariableNamed("fileList");
        ASSERT_TRUE(slot);
        ScriptObject* files = slot->value.unboxed().asObject();
        ASSERT_TRUE(files);
        ASSERT_EQ(files->arrayLength(), 2);
        ScriptAtom first;
        files->getElement(0, &first);
        ScriptObject* reference = first.unboxed().asObject();
        ASSERT_TRUE(reference);
        EXPECT_EQ(player.legacy().atomToText(callLegacy(2204, 300, reference)), "a.tar.gz");
        EXPECT_EQ(player.legacy().atomToText(callLegacy(2204, 301, reference)), ".gz")
            << "the type starts at the last dot";
        EXPECT_EQ(player.legacy().atomToNumber(callLegacy(2204, 303, reference), false), 10);
        EXPECT_TRUE(callLegacy(2204, 307, reference).isNull()) << "no creator codes on this platform";
        EXPECT_TRUE(callLegacy(2204, 304, reference).unboxed().isObject()) << "a Date";
        ScriptAtom second;
        files->getElement(1, &second);
        EXPECT_TRUE(callLegacy(2204, 301, second.unboxed().asObject()).isUndefined()) << "no dot, no type";
        // postData: stored unless empty or "null".
        callLegacy(2204, 310, reference, {ScriptAtom::fromCString("a=1", &player.legacy(), 10)});
        callLegacy(2204, 310, reference, {ScriptAtom::fromCString("null", &player.legacy(), 10)});
        EXPECT_EQ(player.legacy().atomToText(callLegacy(2204, 309, reference)), "a=1");
        ScriptAtom::release(ScriptAtom::fromObjectPointer(list));
    });
}

TEST_F(FileReferenceTest, ARecordWhoseObjectWasCollectedGoesAtTheNextTickWithoutEvents) {
    inPlayer([&](CorePlayer& player) {
        player.urlChecks().setUserActionInProgress(true);
        {
            ScriptObject* object = listenedObject();
            callLegacy(2204, 200, object);
            ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
        }
        ASSERT_TRUE(manager()->records());
        gc->collect(false, true);
        gc->collect(false, true);
        player.services().tickAll();
        EXPECT_EQ(manager()->records(), nullptr);
        EXPECT_TRUE(gBroadcasts.empty());
    });
}

// ---- The current form's records and this platform's dialogs

TEST_F(FileReferenceTest, ScriptBrowseCancelsOnceAndClearsTheBusyOperation) {
    RecordingOwner& owner = this->owner();
    inPlayer([&](CorePlayer&) {
        FileReference* record = recordFor(owner);
        ASSERT_TRUE(record->setBusy(kBrowsingOrUploading));
        EXPECT_TRUE(manager()->browse(record, nullptr));
        EXPECT_FALSE(manager()->browse(record, nullptr));
        EXPECT_EQ(manager()->save(record, nullptr), -1) << "no save while a dialog is open";
        EXPECT_FALSE(record->setBusy(kBrowsingOrUploading));
    });
    tick();
    EXPECT_TRUE(owner.events.empty());
    tick(3);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"cancel"}));
    inPlayer([&](CorePlayer&) { EXPECT_EQ(manager()->records()->busyOperation(), kNoOperation); });
}

TEST_F(FileReferenceTest, DestroyingTheManagerTellsScriptOwners) {
    RecordingOwner& owner = this->owner();
    inPlayer([&](CorePlayer&) { recordFor(owner); });
    platform.reset();
    EXPECT_TRUE(owner.managerWent);
    EXPECT_EQ(owner.record, nullptr);
}

// ---- Load and save

TEST_F(FileReferenceTest, LoadingFiles) {
    const std::vector<uint8_t> big = patternBytes(1048577);
    const std::string empty = file("empty.bin", {});
    const std::string large = file("large.bin", big);
    const std::string gone = folder + "/gone.bin";
    auto startLoad = [&](RecordingOwner& owner, const std::string& path) {
        inPlayer([&](CorePlayer&) {
            FileReference* record = recordFor(owner);
            record->setPath(path);
            record->setFlags(FileReference::kFileKnown | FileReference::kLoadable);
            ASSERT_TRUE(record->setBusy(kLoading));
            ASSERT_TRUE(manager()->load(record));
            // The worker waits for the main thread to take its first chunk.
            if (path != gone) {
                EXPECT_FALSE(record->startLoad()) << "one load at a time";
            }
        });
    };
    {
        RecordingOwner& owner = this->owner();
        startLoad(owner, empty);
        const auto perTick = tickUntil(owner, "complete");
        EXPECT_EQ(perTick, (std::vector<std::vector<std::string>>{{"open", "complete"}})) << "in one pump";
        EXPECT_TRUE(owner.loaded.empty());
    }
    {
        RecordingOwner& owner = this->owner();
        startLoad(owner, large);
        tickUntil(owner, "complete");
        EXPECT_EQ(owner.events, (std::vector<std::string>{
                                    "open", "progress 0/1048577", "progress 524288/1048577",
                                    "progress 1048576/1048577", "progress 1048577/1048577", "complete"}));
        EXPECT_EQ(owner.loaded, big);
        EXPECT_EQ(owner.loadPosition, 0u) << "the position is back at 0";
        EXPECT_EQ(owner.record->loadState(), FileReference::kComplete);
        EXPECT_EQ(owner.record->busyOperation(), kNoOperation);
    }
    {
        RecordingOwner& owner = this->owner();
        startLoad(owner, gone);
        tickUntil(owner, "ioError 2038");
        EXPECT_EQ(owner.events, (std::vector<std::string>{"ioError 2038"}));
        EXPECT_EQ(owner.record->busyOperation(), kNoOperation);
    }
}

TEST_F(FileReferenceTest, SavingThroughADialogThatPicksAPath) {
    struct Case {
        const char* what;
        size_t size;
    } cases[] = {{"600,000 bytes", 600000}, {"an empty byte array", 0}, {"one chunk exactly", 524288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOwner& owner = this->owner();
        owner.toSave = patternBytes(c.size);
        const std::string target = folder + "/saved-" + std::to_string(c.size) + ".bin";
        p().savePath = target;
        inPlayer([&](CorePlayer&) {
            FileReference* record = recordFor(owner);
            ASSERT_TRUE(record->setBusy(kSaving));
            ASSERT_TRUE(record->startSave());
            const std::string name = "suggested.bin";
            EXPECT_EQ(manager()->save(record, &name), 1);
        });
        tickUntil(owner, "complete");
        std::vector<std::string> expected{"select"};
        if (c.size) {
            expected.push_back("open");
            for (size_t done = std::min<size_t>(c.size, 524288);;
                 done = std::min<size_t>(c.size, done + 524288)) {
                expected.push_back("progress " + std::to_string(done) + "/" + std::to_string(c.size));
                if (done == c.size) break;
            }
        }
        expected.push_back("complete");
        EXPECT_EQ(owner.events, expected);
        // The bytes as cmp sees them, against a copy written here.
        const std::string reference = file("reference.bin", owner.toSave);
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(size_t(info.st_size), c.size);
        EXPECT_EQ(std::system(("cmp -s " + target + " " + reference).c_str()), 0);
        EXPECT_EQ(owner.record->busyOperation(), kNoOperation);
        EXPECT_EQ(owner.record->name(), fileNameOfPath(target));
    }
}

TEST_F(FileReferenceTest, SavesThatEndWithoutWriting) {
    const std::string target = folder + "/never.bin";
    // This platform's save dialog: cancelled at the first tick, nothing
    // written, the worker gone.
    {
        RecordingOwner& owner = this->owner();
        owner.toSave = patternBytes(1000);
        FileReference* record = nullptr;
        inPlayer([&](CorePlayer&) {
            record = recordFor(owner);
            record->setBusy(kSaving);
            record->startSave();
            EXPECT_EQ(manager()->save(record, nullptr), 1);
        });
        tick();
        EXPECT_EQ(owner.events, (std::vector<std::string>{"cancel"}));
        for (int i = 0; i < 2000 && record->saveWorkerRunning(); ++i) usleep(1000);
        EXPECT_FALSE(record->saveWorkerRunning());
        EXPECT_EQ(record->busyOperation(), kNoOperation);
    }
    // A save while another dialog is open: -1, and its worker ends.
    {
        RecordingOwner& browsing = owner();
        RecordingOwner& saving = owner();
        saving.toSave = patternBytes(10);
        p().savePath = target;
        FileReference* record = nullptr;
        inPlayer([&](CorePlayer&) {
            manager()->browse(recordFor(browsing), nullptr);
            record = recordFor(saving);
            record->startSave();
            EXPECT_EQ(manager()->save(record, nullptr), -1);
        });
        for (int i = 0; i < 2000 && record->saveWorkerRunning(); ++i) usleep(1000);
        EXPECT_FALSE(record->saveWorkerRunning());
        tick(3);
        EXPECT_TRUE(saving.events.empty());
    }
    // A cancel while the worker waits at the gate ends it at once, from the
    // thread that holds the gate.
    {
        RecordingOwner& owner = this->owner();
        FileReference* record = nullptr;
        inPlayer([&](CorePlayer&) {
            record = recordFor(owner);
            record->startSave();
            EXPECT_TRUE(record->saveWorkerRunning());
            record->stopSaveWorker();
            EXPECT_FALSE(record->saveWorkerRunning()) << "the stop ended the wait for the gate";
        });
    }
    struct stat info {};
    EXPECT_NE(stat(target.c_str(), &info), 0) << "nothing was written";
}

// ---- Downloads through the manager's save dialog and the download loader

TEST_F(FileReferenceTest, DownloadAnswers) {
    inPlayer([&](CorePlayer&) {
        EXPECT_EQ(manager()->download(nullptr, "http://h.example/f.txt", nullptr), 1);
        struct Case {
            const char* url;
            const char* name;
            int32_t answer;
        };
        const Case cases[] = {
            {"http://h.example/dir/", nullptr, -3},
            {"http://h.example/dir/?a=b", nullptr, -3},
            {"http://h.example/a%41.txt", nullptr, -4},
            {"", nullptr, -2},
            {"http://", nullptr, -2},
            // A name of the caller's is the natives' to check.
            {"http://h.example/dir/", "given.txt", 1},
        };
        for (const Case& c : cases) {
            RecordingOwner& o = owner();
            FileReference* record = recordFor(o);
            record->setPath(folder + "/kept.txt");
            const std::string name = c.name ? c.name : "";
            EXPECT_EQ(manager()->download(record, c.url, c.name ? &name : nullptr), c.answer) << c.url;
            EXPECT_FALSE(record->hasPath()) << "the previous file is forgotten";
            if (c.answer == 1) {
                EXPECT_TRUE(manager()->hasDialog());
                EXPECT_EQ(manager()->dialog()->initialPath, folder + "/kept.txt");
                FileReference* other = recordFor(owner());
                EXPECT_EQ(manager()->download(other, "http://h.example/f.txt", nullptr), -1);
            }
        }
    });
}

TEST_F(FileReferenceTest, ADownloadWritesTheChosenFileThroughTheLoader) {
    const std::vector<uint8_t> bytes = patternBytes(150000);
    const std::string source = file("source.bin", bytes);
    const std::string target = folder + "/saved.bin";
    p().savePath = target;
    RecordingOwner& o = owner();
    inPlayer([&](CorePlayer&) {
        FileReference* record = recordFor(o);
        EXPECT_EQ(manager()->download(record, "file://" + source, nullptr), 1);
    });
    // The loader reports through the player's message queue, which the
    // frame timer delivers.
    for (int i = 0; i < 5000 && (o.events.empty() || o.events.back() != "complete"); ++i) {
        platform->timerFired(1);
        usleep(1000);
    }
    ASSERT_FALSE(o.events.empty());
    EXPECT_EQ(o.events.back(), "complete") << ::testing::PrintToString(o.events);
    EXPECT_EQ(o.events.front(), "select");
    EXPECT_NE(std::find(o.events.begin(), o.events.end(), "open"), o.events.end());
    EXPECT_NE(std::find(o.events.begin(), o.events.end(), "progress 150000/150000"), o.events.end());
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    EXPECT_EQ(o.record->busyOperation(), kNoOperation);
}

// ---- Uploads over HTTP, against the recording loopback peer

// The parts of a recorded multipart request as Python's email package
// reads them.
struct ParsedUpload {
    std::string contentLength, bodyLength, boundary;
    std::vector<std::vector<std::string>> parts; // name, file name, payload
};

std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

ParsedUpload parseWithPython(const std::string& rawPath) {
    ParsedUpload parsed;
    const std::string command = ::nimbra::test::python3() + " " + NIMBRA_SOURCE_DIR +
                                "/player/net/files/tests/multipart_parts.py " + rawPath;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return parsed;
    std::string text;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    EXPECT_EQ(pclose(out), 0) << "the email parser refused the body:\n" << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        if (cells.size() == 3 && cells[0] == "length") {
            parsed.contentLength = cells[1];
            parsed.bodyLength = cells[2];
        } else if (cells.size() == 2 && cells[0] == "boundary") {
            parsed.boundary = cells[1];
        } else if (cells.size() >= 3 && cells[0] == "part") {
            cells.resize(4);
            parsed.parts.push_back({cells[1], cells[2], cells[3]});
        }
    }
    return parsed;
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

TEST_F(FileReferenceTest, ABoundaryFoundInTheDataIsNotUsed) {
    CTFileManager files;
    UploadBodySource source(&files);
    source.boundary = "----------Da0Fe1Gb2He3Ic4Jd5Ke6Lf7Mg8Nh9";
    const std::string clean = file("clean.bin", patternBytes(70000));
    std::vector<uint8_t> bytes = patternBytes(70000);
    // Across the two chunks of the scan.
    std::copy(source.boundary.begin(), source.boundary.end(), bytes.begin() + 32768 - 20);
    const std::string holding = file("holding.bin", bytes);
    size_t variables = 0;
    ASSERT_EQ(buildUploadHead(source, "f.bin", "Filedata", "a=1&b=2", 13, &variables),
              UploadBodyError::kNone);
    EXPECT_EQ(variables, 2u);
    EXPECT_FALSE(uploadBoundaryClashes(source, variables, &files, clean, 70000));
    EXPECT_TRUE(uploadBoundaryClashes(source, variables, &files, holding, 70000));
    ASSERT_EQ(buildUploadHead(source, "f.bin", "Filedata", "a=1&b=x" + source.boundary, 13, &variables),
              UploadBodyError::kNone);
    EXPECT_TRUE(uploadBoundaryClashes(source, variables, &files, clean, 70000));
}

class FileUploadTest : public FileReferenceTest {
protected:
    void SetUp() override {
        FileReferenceTest::SetUp();
        NIMBRA_REQUIRE_PEER(::nimbra::test::programPresent(::nimbra::test::python3()), "Python 3");
        peer = std::make_unique<RecorderPeer>();
        ASSERT_NE(peer->port(), 0) << "the peer did not start";
    }
    void TearDown() override {
        peer.reset();
        FileReferenceTest::TearDown();
    }
    // An owner whose content came from the peer's site.
    RecordingOwner& siteOwner(const std::string& site = {}) {
        RecordingOwner& o = owner();
        inPlayer([&](CorePlayer& player) {
            o.context = player.settings().contextForUrlOrCreate(
                UrlResolution((site.empty() ? peer->base() : site) + "/c.qvf"),
                player.application().apiLevel());
        });
        return o;
    }
    // Starts the owner's upload of the file to the peer's path, as the
    // natives do once they filled the upload fields.
    HttpUploadFileReference* upload(RecordingOwner& o, const std::string& path, const std::string& target,
                                    const std::function<void(HttpUploadFileReference&)>& fields = {}) {
        HttpUploadFileReference* record = nullptr;
        inPlayer([&](CorePlayer&) {
            record = static_cast<HttpUploadFileReference*>(recordFor(o));
            record->setPath(path);
            record->setName(fileNameOfPath(path));
            record->setFlags(FileReference::kFileKnown);
            record->url = UrlResolution(peer->base() + target);
            if (fields) fields(*record);
            record->bindCallerContext();
            record->requestUploadSecurityCheck();
        });
        return record;
    }
    std::unique_ptr<RecorderPeer> peer;
};

using Lines = std::vector<std::string>;

TEST_F(FileUploadTest, MultipartBodiesAsAnIndependentParserReadsThem) {
    const std::vector<uint8_t> bytes = patternBytes(100000);
    const std::string content(bytes.begin(), bytes.end());
    struct Case {
        const char* postData;
        std::vector<std::vector<std::string>> variables;
    };
    const Case cases[] = {
        {"x=1&y=2", {{"x", "-", hexOf("1")}, {"y", "-", hexOf("2")}}},
        {"a&b=c", {{"b", "-", hexOf("c")}}},
        {"k=v=w", {{"k", "-", hexOf("v=w")}}},
        {"", {}},
        {"sp+ace=%41%42&empty=", {{"sp ace", "-", hexOf("AB")}}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.postData);
        RecordingOwner& o = siteOwner();
        const std::string path = file("photo.jpg", bytes);
        upload(o, path, "/created", [&](HttpUploadFileReference& r) { r.postData = c.postData; });
        tickUntil(o, "uploadCompleteData thanks for the file");
        RecordedRequest got = peer->record(++number);
        EXPECT_EQ(got.requestLine, "POST /created HTTP/1.1");
        ParsedUpload parsed = parseWithPython(peer->recordPath(number));
        // Content length: head + file + tail, all of it sent.
        EXPECT_EQ(parsed.contentLength, parsed.bodyLength);
        const std::string& b = parsed.boundary;
        ASSERT_EQ(b.size(), 40u);
        EXPECT_EQ(b.substr(0, 10), "----------");
        EXPECT_EQ(got.body.substr(0, b.size() + 4), "--" + b + "\r\n");
        EXPECT_EQ(got.body.substr(got.body.size() - b.size() - 4), "--" + b + "--");
        std::vector<std::vector<std::string>> expected = {{"Filename", "-", hexOf("photo.jpg")}};
        expected.insert(expected.end(), c.variables.begin(), c.variables.end());
        expected.push_back({"Filedata", "photo.jpg", hexOf(content)});
        expected.push_back({"Upload", "-", hexOf("Submit Query")});
        EXPECT_EQ(parsed.parts, expected);
        EXPECT_EQ(got.field("Content-Type"), "multipart/form-data; boundary=" + b);
        // Open first, then the status, completion and the response's text.
        std::vector<std::string> tail(o.events.end() - 3, o.events.end());
        EXPECT_EQ(o.events.front(), "open");
        EXPECT_EQ(tail,
                  (Lines{"httpResponseStatus 201", "complete", "uploadCompleteData thanks for the file"}));
        EXPECT_NE(o.responseHeaders.find("Location: /files/1\r\n"), std::string::npos);
        EXPECT_EQ(o.record->busyOperation(), kNoOperation);
    }
}

TEST_F(FileUploadTest, FieldNamesAndFileNamesAreQuotedOrRefused) {
    RecordingOwner& o = siteOwner();
    const std::string path = file("my \"best\" \\ file.txt", {'h', 'i'});
    upload(o, path, "/created", [](HttpUploadFileReference& r) {
        r.uploadFieldName = "field \"F\"";
        r.postData = "na%22me=va%22lue";
    });
    tickUntil(o, "complete");
    RecordedRequest got = peer->record(1);
    EXPECT_NE(got.body.find("filename=\"my \\\"best\\\" \\\\ file.txt\"\r\n"), std::string::npos) << got.body;
    ParsedUpload parsed = parseWithPython(peer->recordPath(1));
    ASSERT_EQ(parsed.parts.size(), 4u);
    EXPECT_EQ(parsed.parts[0], (Lines{"Filename", "-", hexOf("my \"best\" \\ file.txt")}));
    EXPECT_EQ(parsed.parts[1], (Lines{"na\"me", "-", hexOf("va\"lue")}));
    EXPECT_EQ(parsed.parts[2], (Lines{"field \"F\"", "my \"best\" \\ file.txt", hexOf("hi")}));

    // A line break in a file name or a variable's name would end the header
    // line: the upload fails before anything is sent.
    const std::string broken = file("bad\rname.txt", {'x'});
    for (const auto& [name, postData] :
         std::vector<std::pair<std::string, std::string>>{{broken, ""}, {path, "a%0Db=1"}}) {
        RecordingOwner& refused = siteOwner();
        upload(refused, name, "/created", [&](HttpUploadFileReference& r) { r.postData = postData; });
        tickUntil(refused, "ioError 2038 " + peer->base() + "/created");
        EXPECT_EQ(refused.events, (Lines{"ioError 2038 " + peer->base() + "/created"}));
    }
    EXPECT_FALSE(peer->waitForRecord(2, 0.3)) << "nothing reached the peer";
}

TEST_F(FileUploadTest, UnencodedUploadSendsTheBytesAloneWithItsMethod) {
    RecordingOwner& o = siteOwner();
    const std::vector<uint8_t> bytes = patternBytes(70000);
    upload(o, file("raw.bin", bytes), "/ok?kind=raw", [](HttpUploadFileReference& r) {
        r.unencodedUpload = true;
        r.method = "PUT";
        r.extraHeaders = "application/x-raw\r\nX-Kind: raw";
    });
    tickUntil(o, "complete");
    RecordedRequest got = peer->record(1);
    EXPECT_EQ(got.requestLine, "PUT /ok?kind=raw HTTP/1.1");
    EXPECT_EQ(got.body, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(got.field("Content-Type"), "application/x-raw");
    EXPECT_EQ(got.field("X-Kind"), "raw");
    EXPECT_EQ(got.field("Content-Length"), "70000");
}

TEST_F(FileUploadTest, ErrorStatusesAndRefusedChecks) {
    const std::string path = file("f.txt", {'f'});
    const std::string url = peer->base() + "/missing";
    {
        RecordingOwner& o = siteOwner();
        upload(o, path, "/missing");
        tickUntil(o, "ioError 2038 " + url);
        EXPECT_EQ(o.events,
                  (Lines{"open", "httpResponseStatus 404", "httpStatus 404", "ioError 2038 " + url}));
    }
    {
        // With a listener for the response status the response's text comes
        // before the error.
        RecordingOwner& o = siteOwner();
        o.hearsResponseStatus = true;
        upload(o, path, "/missing");
        tickUntil(o, "ioError 2038 " + url);
        EXPECT_EQ(o.events, (Lines{"open", "httpResponseStatus 404", "httpStatus 404",
                                   "uploadCompleteData no such place", "ioError 2038 " + url}));
    }
    {
        // Content of another site without a policy file: refused, nothing
        // sent.
        RecordingOwner& o = siteOwner("http://elsewhere.example.net");
        HttpUploadFileReference* record = upload(o, path, "/created");
        // The player's policy files are asked first: the peer's site has no
        // master policy for this player (its loads read no network here).
        for (int i = 0; i < 2000 && o.events.empty(); ++i) {
            ASSERT_TRUE(platform->timerFired());
            usleep(1000);
        }
        EXPECT_EQ(o.events, (Lines{"securityError 2049"}));
        EXPECT_EQ(record->uploadClient(), nullptr);
        EXPECT_FALSE(peer->waitForRecord(3, 0.3));
    }
}

TEST_F(FileUploadTest, LegacyListenersHearTheOutcome) {
    const std::string path = file("legacy.txt", {'l', 'g'});
    for (const char* target : {"/created", "/missing"}) {
        gBroadcasts.clear();
        ScriptObject* object = nullptr;
        inPlayer([&](CorePlayer& player) {
            object = listenedObject();
            callLegacy(2204, 200, object);
            auto* record = reinterpret_cast<FileReference*>(object->nativeData());
            record->setPath(path);
            record->setName("legacy.txt");
            record->setFlags(FileReference::kFileKnown);
            // As the native does once it checked the URL, with the content's
            // context of the peer's site.
            record->url = UrlResolution(peer->base() + target);
            record->setContext(player.settings().contextForUrlOrCreate(UrlResolution(peer->base() + "/c.qvf"),
                                                                       player.application().apiLevel()));
            record->requestUploadSecurityCheck();
        });
        const std::string last = target == std::string("/created") ? "onUploadCompleteData" : "onHTTPError";
        for (int i = 0; i < 5000; ++i) {
            tick();
            if (!gBroadcasts.empty() && gBroadcasts.back().rfind(last, 0) == 0) break;
            usleep(1000);
        }
        if (target == std::string("/created"))
            EXPECT_EQ(gBroadcasts, (Lines{"onOpen [object]", "onComplete [object]",
                                          "onUploadCompleteData [object] thanks for the file"}));
        else
            EXPECT_EQ(gBroadcasts, (Lines{"onOpen [object]", "onHTTPError [object] 404"}));
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    }
}

TEST_F(FileUploadTest, ProgressWhileWrittenAndNoEventAfterACancel) {
    const std::vector<uint8_t> bytes = patternBytes(6 * 1024 * 1024);
    const std::string path = file("big.bin", bytes);
    RecordingOwner& o = siteOwner();
    HttpUploadFileReference* record = upload(o, path, "/sink?slow");
    // The peer reads 64 KB every 20 ms: the first progress comes long
    // before the end.
    std::vector<std::vector<std::string>> ticks;
    for (int i = 0; i < 10000; ++i) {
        const size_t before = o.events.size();
        tick();
        if (o.events.size() > before && o.events.back().rfind("progress", 0) == 0) break;
        usleep(1000);
    }
    ASSERT_GE(o.events.size(), 2u);
    EXPECT_EQ(o.events[0], "open");
    EXPECT_EQ(o.events[1].rfind("progress ", 0), 0u);
    EXPECT_NE(o.events.back(), "progress 6291456/6291456");
    inPlayer([&](CorePlayer&) {
        record->cancelled = true;
        record->cancelUpload();
    });
    const size_t seen = o.events.size();
    for (int i = 0; i < 300; ++i) {
        tick();
        usleep(1000);
    }
    EXPECT_EQ(o.events.size(), seen) << o.events.back();
    EXPECT_EQ(record->uploadClient(), nullptr);
}

TEST_F(FileUploadTest, ALargeUploadHoldsAFewChunksNotTheBody) {
    const std::string path = folder + "/large.bin";
    constexpr uint64_t kSize = 200ull * 1024 * 1024;
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(std::streamoff(kSize - 1));
        out.put('\x7f');
    }
    RecordingOwner& o = siteOwner();
    const long baseline = residentBytes();
    HttpUploadFileReference* record = upload(o, path, "/sink");
    long peak = baseline;
    size_t heldMost = 0;
    for (int i = 0; i < 60000; ++i) {
        if (CFHttpClient* client = record->uploadClient())
            heldMost = std::max(heldMost, client->bodyBytesHeld());
        peak = std::max(peak, residentBytes());
        const size_t before = o.events.size();
        tick();
        if (o.events.size() > before && o.events.back().rfind("uploadCompleteData", 0) == 0) break;
        usleep(500);
    }
    ASSERT_FALSE(o.events.empty());
    // The peer counted what it read: the whole file with head and tail.
    const std::string& last = o.events.back();
    ASSERT_EQ(last.rfind("uploadCompleteData ", 0), 0u) << last;
    const uint64_t received = std::stoull(last.substr(19));
    EXPECT_GT(received, kSize);
    EXPECT_LT(received, kSize + 1024);
    // In memory: the head and tail as bytes, one 32 KB chunk of the file.
    EXPECT_LT(heldMost, 2048u);
    EXPECT_LT(peak - baseline, 32l * 1024 * 1024) << "resident growth " << (peak - baseline);
}

} // namespace
} // namespace player::testing
