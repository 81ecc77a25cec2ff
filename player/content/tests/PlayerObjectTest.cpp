#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ContentTestSupport.h"
#include "player/content/BufferUsers.h"
#include "player/content/ContentDisplayList.h"
#include "player/content/ContentStreamSound.h"
#include "player/content/GrowList.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/display/CharacterRecord.h"
#include "player/geometry/TagBuffer.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "tools/qvfbuild/QvfBuilder.h"

using namespace contenttest;
using player::ScriptAtom;
using player::ScriptPlayer;

TEST(ContentPlayerObject, ContentVersionWithoutHeader) {
    FakeHost host;
    ScriptPlayer p(&host);
    EXPECT_EQ(p.contentVersion(), 22);
    FakeNode parent, node;
    p.setNode(&node);
    EXPECT_EQ(p.contentVersion(), 22); // a node without a parent
    node.parent = &parent;
    struct Case {
        int parentVersion, answer;
    };
    for (Case c : {Case{5, 0}, Case{6, 6}, Case{10, 10}}) {
        parent.version = c.parentVersion;
        EXPECT_EQ(p.contentVersion(), c.answer) << c.parentVersion;
    }
}

TEST(ContentPlayerObject, Version8Ancestry) {
    FakeHost host;
    std::vector<uint8_t> v9 = {'U', 'Q', 'V', 9, 8, 0, 0, 0};
    std::vector<uint8_t> v6 = {'U', 'Q', 'V', 6, 8, 0, 0, 0};
    ScriptPlayer top(&host), middle(&host), leaf(&host);
    top.pushData(v9.data(), 8, 0);
    middle.pushData(v6.data(), 8, 0);
    leaf.pushData(v6.data(), 8, 0);
    ASSERT_EQ(top.rawContentVersion(), 9);
    // leaf -> its node -> parent node (timeline of middle) -> middle -> ... -> top
    FakeNode leafNode, middleNode, middleParent, topParent;
    leaf.setNode(&leafNode);
    leafNode.parent = &middleParent;
    middleParent.owner = &middle;
    EXPECT_FALSE(leaf.hasVersion8Ancestry());
    middle.setNode(&middleNode);
    middleNode.parent = &topParent;
    topParent.owner = &top;
    EXPECT_TRUE(leaf.hasVersion8Ancestry());
    topParent.owner = nullptr;
    EXPECT_FALSE(leaf.hasVersion8Ancestry());
}

TEST(ContentPlayerObject, HandleReadsNullAfterDestruction) {
    FakeHost host;
    auto* p = new ScriptPlayer(&host);
    player::ScriptPlayerHandle* h = p->handle();
    EXPECT_EQ(p->handle(), h);
    h->retain();
    EXPECT_EQ(h->player(), p);
    delete p;
    EXPECT_EQ(h->player(), nullptr);
    EXPECT_EQ(h->refCount(), 1);
    h->release(); // freed here (checked under AddressSanitizer)
}

// Resetting a movie frees its buffer; a registered user that still lives
// keeps a copy of its bytes, one that is gone does not count.
TEST(ContentPlayerObject, SurvivingBufferUsersKeepTheirBytes) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    ScriptPlayer p(&host);
    p.pushData(file.data(), int32_t(file.size()), 0);
    ASSERT_EQ(p.dataLimit(), int32_t(file.size()));
    const uint8_t* inBuffer = p.reader().data() + 40;
    auto survivor = std::make_shared<player::BufferUser>(inBuffer, 20, p.reader().buffer());
    auto gone = std::make_shared<player::BufferUser>(inBuffer, 4, p.reader().buffer());
    p.bufferUsers()->add(survivor);
    p.bufferUsers()->add(gone);
    gone.reset();
    p.reset();
    EXPECT_EQ(p.reader().data(), nullptr);
    EXPECT_EQ(survivor->buffer, nullptr);
    EXPECT_NE(survivor->data, inBuffer);
    EXPECT_EQ(0, std::memcmp(survivor->data, file.data() + 40, 20));
    EXPECT_EQ(survivor->data[20], 0);
    // The buffer went under the mixer's lock, with the mixer told.
    EXPECT_EQ(host.releases, 1);
    EXPECT_EQ(host.releasesUnderLock, 1);
    EXPECT_EQ(p.expectedLength(), -1);
    EXPECT_EQ(p.framesLoaded(), -1);
}

// When users the list does not know hold the buffer, nothing is detached and
// the buffer lives on through their references.
TEST(ContentPlayerObject, UnlistedUsersKeepTheBufferAlive) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    FakeHost host;
    ScriptPlayer p(&host);
    p.pushData(file.data(), int32_t(file.size()), 0);
    const uint8_t* inBuffer = p.reader().data() + 8;
    player::BufferUser unlisted(inBuffer, 10, p.reader().buffer());
    p.reset();
    EXPECT_EQ(unlisted.data, inBuffer);
    EXPECT_EQ(0, std::memcmp(unlisted.data, file.data() + 8, 10));
}

namespace {

struct RecordingList : player::ContentDisplayList {
    std::vector<int32_t> removed;
    void removeAtDepth(int32_t depth) override { removed.push_back(depth); }
};

// Counts the bitmap surfaces its characters give back.
struct CountingContent : player::CharacterContent {
    int surfaces = 0;
    bool contentError() const override { return false; }
    bool unbindSymbolClass(player::CharacterRecord*) override { return false; }
    void deleteMesh(void*) override {}
    void releaseBitmapSurface(void*) override { ++surfaces; }
    void releaseScriptBitmap(void*) override {}
    void stopSoundChannels(player::CharacterRecord*) override {}
};

player::CharacterRecord* bitmapCharacter(uint16_t id, player::CharacterContent* content, void* bitmap) {
    auto* r = new player::CharacterRecord;
    r->id = id;
    r->kind = player::kBitmapChar;
    r->content = content;
    r->bitmap = bitmap;
    return r;
}

std::vector<uint8_t> ql3Movie() {
    qvfbuild::TagWriter w;
    w.u32(0x08);
    qvfbuild::QvfBuilder b;
    b.setVersion(10);
    b.addTag(69, w);
    b.addTag(1, std::vector<uint8_t>{});
    return b.build();
}

} // namespace

// A reset takes the timeline's node off its display list and gives back the
// content of every character; a file using script version 3 keeps its
// dictionary (its classes still refer to it).
TEST(ContentPlayerObject, ResetClearsTheTimelineContent) {
    std::vector<uint8_t> legacy = readFixture("movie.uqv");
    std::vector<uint8_t> ql3 = ql3Movie();
    int bitmap = 0;
    for (bool usesQL3 : {false, true}) {
        SCOPED_TRACE(usesQL3 ? "script version 3" : "legacy");
        FakeHost host;
        CountingContent content;
        RecordingList list;
        FakeNode node;
        ScriptPlayer p(&host);
        const std::vector<uint8_t>& f = usesQL3 ? ql3 : legacy;
        p.pushData(f.data(), int32_t(f.size()), 0);
        ASSERT_EQ(p.usesQL3(), usesQL3);
        p.addCharacter(bitmapCharacter(3, &content, &bitmap));
        p.addCharacter(bitmapCharacter(3 + 128, &content, &bitmap)); // the same bucket
        p.setDisplayList(&list);
        p.setDepth(7);
        p.setNode(&node);
        p.setTimelineFlags(ScriptPlayer::kTimelineOwnNode | ScriptPlayer::kTimelineEndRead | 0x1);
        p.reset();
        EXPECT_EQ(list.removed, std::vector<int32_t>{7});
        EXPECT_EQ(p.node(), nullptr);
        EXPECT_EQ(p.timelineFlags(), 0x1);
        EXPECT_EQ(content.surfaces, usesQL3 ? 0 : 2);
        EXPECT_EQ(p.dictionaryBucket(3) != nullptr, usesQL3);
    }
    // Without a display list the node stays where it is.
    FakeHost host;
    FakeNode node;
    ScriptPlayer p(&host);
    p.setNode(&node);
    p.reset();
    EXPECT_EQ(p.node(), &node);
}

// The store of an image character goes with its record, unless a bitmap
// still shares it: then the sharer's last release deletes it.
TEST(ContentPlayerObject, ABitmapStoreGoesWithItsRecordOrItsLastSharer) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "alone");
        FakeHost host;
        ScriptPlayer p(&host);
        player::CharacterRecord* record = p.newCharacter(5);
        ASSERT_NE(record, nullptr);
        record->kind = player::kBitmapChar;
        auto* store = new player::SBitmapCore();
        record->bitmap = store;
        player::SBitmapHandle* handle = shared ? store->takeHandle() : nullptr;
        if (shared) store->addSharer();
        p.freeCharacter(5, true);
        EXPECT_EQ(p.findCharacter(5), nullptr);
        if (!shared) continue; // the store was deleted (the sanitizer build sees a leak otherwise)
        ASSERT_EQ(handle->core(), store);
        EXPECT_EQ(handle->count(), 1);
        store->removeSharer();
        player::SBitmapHandle::release(handle, false);
    }
    // A retired record keeps its store for the nodes still showing it; the
    // dictionary frees both with the file.
    FakeHost host;
    auto p = std::make_unique<ScriptPlayer>(&host);
    player::CharacterRecord* record = p->newCharacter(6);
    record->kind = player::kBitmapChar;
    auto* store = new player::SBitmapCore();
    record->bitmap = store;
    p->freeCharacter(6, false);
    EXPECT_EQ(record->bitmap, store);
    EXPECT_EQ(record->id, player::CharacterRecord::kRetiredId);
    p.reset();
}

namespace {

struct LegacyCallHost : FakeHost {
    int32_t depth = 0;
    std::vector<player::TagBuffer*> retired;
    int32_t legacyCallDepth() override { return depth; }
    void retireFileBuffer(player::TagBuffer* buffer) override { retired.push_back(buffer); }
};

struct StreamSound : player::ContentStreamSound {
    const uint8_t* data = nullptr;
    int stops = 0;
    const uint8_t* streamData() const override { return data; }
    void setStreamData(const uint8_t* d) override { data = d; }
    void stopStreamSound() override { ++stops; }
};

} // namespace

// Freed inside a legacy call, the buffer's bytes stay readable until the
// player retires it; the mixer still lets go of them at once.
TEST(ContentPlayerObject, BufferFreedInsideALegacyCallIsRetired) {
    std::vector<uint8_t> file = readFixture("movie.uqv");
    for (int32_t depth : {0, 1}) {
        SCOPED_TRACE(depth);
        LegacyCallHost host;
        host.depth = depth;
        StreamSound sound;
        ScriptPlayer p(&host);
        p.setStreamSound(&sound);
        p.pushData(file.data(), int32_t(file.size()), 0);
        const uint8_t* data = p.reader().data();
        p.reset();
        EXPECT_EQ(p.reader().data(), nullptr);
        EXPECT_EQ(sound.stops, 1);
        EXPECT_EQ(host.releasesUnderLock, 1);
        ASSERT_EQ(host.retired.size(), size_t(depth));
        if (depth) {
            player::TagBuffer* buffer = host.retired[0];
            EXPECT_EQ(buffer->data(), data);
            EXPECT_EQ(buffer->refCount(), 1);
            EXPECT_EQ(0, std::memcmp(buffer->data(), file.data(), file.size()));
            buffer->release(); // the calls are over
        }
    }
}

// A data load that outgrows its buffer while its timeline plays sound grows
// in large steps and carries the stream's address into the new buffer.
TEST(ContentPlayerObject, GrowthMovesTheStreamDescription) {
    alignas(8) static uint8_t target[16];
    std::vector<uint8_t> bytes(0x30000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    struct Case {
        bool sound;
        int32_t firstLength;
    };
    for (Case c : {Case{false, 1000 + 2048 + 1}, Case{true, 1000 + 0x20000 + 1}}) {
        SCOPED_TRACE(c.sound);
        FakeHost host;
        StreamSound sound;
        ScriptPlayer p(&host);
        p.setLoadTarget(ScriptAtom::fromObjectPointer(reinterpret_cast<player::ScriptObject*>(target)));
        if (c.sound) p.setStreamSound(&sound);
        p.pushData(bytes.data(), 1000, 0);
        EXPECT_EQ(p.expectedLength(), c.firstLength);
        sound.data = p.reader().data() + 600;
        int locks = host.mixer.locks;
        // Past the first buffer whatever its size.
        p.pushData(bytes.data() + 1000, c.firstLength, 0);
        EXPECT_GT(host.mixer.locks, locks);
        ASSERT_EQ(p.dataLimit(), 1000 + c.firstLength);
        if (c.sound) {
            ASSERT_EQ(sound.data, p.reader().data() + 600);
            EXPECT_EQ(sound.data[0], bytes[600]);
        }
    }
}

TEST(ContentPlayerObject, SharedBufferUsers) {
    FakeHost host;
    ScriptPlayer parent(&host), child(&host);
    EXPECT_NE(child.bufferUsers(), parent.bufferUsers());
    ScriptPlayer::shareBufferUsers(&child, &parent);
    EXPECT_EQ(child.bufferUsers(), parent.bufferUsers());
}

TEST(ContentPlayerObject, GrowList) {
    player::GrowList list;
    EXPECT_EQ(list.capacity(), 16);
    int items[40];
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list.append(&items[i]), i);
    // Capacity 16 -> max(17, 28) + 8 = 36, down to 32.
    EXPECT_EQ(list.append(&items[16]), 16);
    EXPECT_EQ(list.capacity(), 32);
    EXPECT_EQ(list.insert(list.count(), &items[17]), 1);
    EXPECT_EQ(list.get(17), &items[17]);
    EXPECT_EQ(list.insert(list.count() + 1, &items[18]), 0);
    EXPECT_EQ(list.insert(-1, &items[18]), 0);
    EXPECT_EQ(list.count(), 18);
    EXPECT_EQ(list.insert(0, &items[30]), 1);
    EXPECT_EQ(list.get(0), &items[30]);
    EXPECT_EQ(list.get(1), &items[0]);
    EXPECT_EQ(list.indexOf(&items[5]), 6);
    EXPECT_EQ(list.indexOf(&items[39]), -1);
    EXPECT_EQ(list.set(0, &items[31]), &items[30]);
    EXPECT_EQ(list.set(19, &items[31]), nullptr);
    EXPECT_EQ(list.get(19), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.removeAt(0), &items[31]);
    EXPECT_EQ(list.get(0), &items[0]);
    EXPECT_EQ(list.removeAt(18), nullptr);
    EXPECT_EQ(list.count(), 18);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.append(&items[0]), 0);
}

TEST(ContentPlayerObject, PointBuffer) {
    FakeHost host;
    ScriptPlayer p(&host);
    int32_t* small = p.pointBuffer(3);
    EXPECT_EQ(p.pointBufferCapacity(), 64);
    small[127] = 5;
    EXPECT_EQ(p.pointBuffer(64), small);
    int32_t* big = p.pointBuffer(1000);
    EXPECT_EQ(p.pointBufferCapacity(), 1000);
    EXPECT_EQ(big[1999], 0);
}

TEST(ContentPlayerObject, DebugInfoUrl) {
    struct Case {
        const char* movie;
        const char* debug;
    };
    for (Case c : {Case{"http://a/m.qvf", "http://a/m.qvg"}, Case{"http://a/m.qvf?x=1", "http://a/m.qvg?x=1"},
                   Case{"http://a/m.QVF", "http://a/m.QVF.qvg"}, Case{"http://a/m?q", "http://a/m.qvg?q"}})
        EXPECT_EQ(ScriptPlayer::debugInfoUrl(c.movie), c.debug);
}

// A debugging tag asks for nothing while no debugger is attached.
TEST(ContentPlayerObject, DebugTagFetchesNothingWithoutADebugger) {
    struct Host : FakeHost {
        bool attached = false;
        std::vector<std::string> requests;
        bool debuggerAttached() override { return attached; }
        void queueDebugInfoRequest(ScriptPlayer*, const std::string& url) override {
            requests.push_back(url);
        }
    };
    // Header, rect (5 bits of 0), rate, count, tag 64 (empty), show frame, end.
    std::vector<uint8_t> f = {'U', 'Q', 'V', 10, 0, 0, 0, 0, 0x00, 0, 24, 1, 0};
    f.insert(f.end(), {0x00, 0x10, 0x40, 0x00, 0x00, 0x00});
    while (f.size() < 40) f.insert(f.end() - 2, {0x00, 0x12}); // filler tags of code 72
    uint32_t len = uint32_t(f.size());
    std::memcpy(f.data() + 4, &len, 4);
    struct Case {
        bool attached;
        const char* url;
        const char* request; // null: none
    };
    const Case cases[] = {
        {false, "http://example.com/m.qvf", nullptr},
        {true, "http://example.com/m.qvf", "http://example.com/m.qvg"},
        {true, "RES://Resource_ID_7/m.qvf", nullptr},
        {true, "https://settings.nimbra.invalid/manager.html", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Host host;
        host.attached = c.attached;
        ScriptPlayer p(&host);
        p.setUrl(c.url);
        p.pushData(f.data(), int32_t(f.size()), 0);
        if (c.request) {
            EXPECT_EQ(host.requests, std::vector<std::string>{c.request});
        } else {
            EXPECT_TRUE(host.requests.empty());
        }
    }
}
