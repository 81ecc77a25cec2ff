#include "player/storage/sql/SqlCodecVfs.h"
#include "bytes/ByteOrder.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace player::sql {
namespace {

constexpr const char* kVfsName = "nimbra";
// Bytes 16..23 of page 1, which stay plain.
constexpr int kLayoutStart = 16;

struct CodecFile {
    sqlite3_file base;
    bool journal;                      // the rollback journal of a main file
    std::shared_ptr<SqlKeySlot>* slot; // owned; null for a memory file
    std::vector<uint8_t>* memory;      // owned; the content of a memory file
    std::string* name;                 // owned; the main file's name
    int lockLevel;                     // a main file's lock (under gRegistryLock)
    // The journal's last 4-byte write, the page number the engine writes
    // just before each page image (-1 when none is known).
    sqlite3_int64 numberOffset;
    uint8_t number[4];
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs gVfs;
sqlite3_vfs* gUnix = nullptr;
std::mutex gRegistryLock;
std::shared_ptr<SqlKeySlot> gPending;
// Open main files by name, so that a journal finds the keys of its own
// connection's file: several connections may have one file open, and the
// journal belongs to the one that holds the file's write lock.
std::multimap<std::string, CodecFile*>& mainFiles() {
    static std::multimap<std::string, CodecFile*> files;
    return files;
}

// The slot of the open main file of that name holding the strongest lock
// (the writer's, or the one rolling a hot journal back), or null.
std::shared_ptr<SqlKeySlot> slotOfJournalOwner(const std::string& mainName) {
    CodecFile* owner = nullptr;
    auto [begin, end] = mainFiles().equal_range(mainName);
    for (auto it = begin; it != end; ++it) {
        if (!owner || it->second->lockLevel > owner->lockLevel) owner = it->second;
    }
    return owner ? *owner->slot : nullptr;
}

// Page buffers of keyed connections that closed, kept for the next ones
// (up to one connection's known pages): a file opened again takes them
// rather than fresh memory, whose first touch costs a page fault for every
// 4 KiB. Plain images are cleansed before they are kept.
class PageBuffers {
public:
    // An empty v takes a kept buffer of room for size bytes, if any.
    void fit(std::vector<uint8_t>& v, size_t size) {
        if (v.capacity() != 0) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (kept_.empty() || kept_.back().capacity() < size) return;
        v.swap(kept_.back());
        kept_.pop_back();
        bytes_ -= v.capacity();
    }
    // Takes v's buffer when there is room for it; v is left empty.
    void keep(std::vector<uint8_t>& v) {
        if (v.capacity() == 0) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (bytes_ + v.capacity() > SqlKeySlot::kKnownBytes) {
            std::vector<uint8_t>().swap(v);
            return;
        }
        v.clear();
        bytes_ += v.capacity();
        kept_.emplace_back().swap(v);
    }

private:
    std::mutex lock_;
    std::vector<std::vector<uint8_t>> kept_;
    size_t bytes_ = 0;
};

// Never destroyed: slots may go at the process's exit.
PageBuffers& pageBuffers() {
    static auto* buffers = new PageBuffers();
    return *buffers;
}

// A plain page image goes to the kept buffers cleansed (the whole of its
// buffer, past a smaller page size too), never left in freed or kept memory.
void keepCleansed(std::vector<uint8_t>& plain) {
    plain.resize(plain.capacity());
    if (!plain.empty()) OPENSSL_cleanse(plain.data(), plain.size());
    pageBuffers().keep(plain);
}

// The page size in bytes 16..23 of a database header.
int headerPageSize(const uint8_t* header16) {
    int size = bytes::loadBe16(header16);
    return size == 1 ? 65536 : size;
}

// Page size and reserved bytes from bytes 16..23 of the database header.
void learnLayout(SqlKeySlot& slot, const uint8_t* header16) {
    int size = headerPageSize(header16);
    if (size < 512) return;
    slot.pageSize = size;
    slot.reserved = header16[4];
}

// Whether bytes 16..23 of a database header give the layout known.
bool carriesLayout(const SqlKeySlot& slot, const uint8_t* header16) {
    return headerPageSize(header16) == slot.pageSize && header16[4] == slot.reserved;
}

bool keyed(const SqlKeySlot& slot) {
    return slot.read.hasKey() || slot.write.hasKey();
}

bool codecApplies(const SqlKeySlot& slot) {
    return slot.pageSize > 0 && SqlPageCodec::canEncrypt(slot.pageSize, slot.reserved);
}

// The place of a page number in a table of this many places, always a
// power of two (the table starts at 16 and doubles).
size_t placeOf(size_t places, uint32_t number) {
    return number & (places - 1);
}

SqlKeySlot::KnownPage* knownPage(SqlKeySlot& slot, uint32_t number) {
    if (slot.known.empty()) return nullptr;
    SqlKeySlot::KnownPage& entry = slot.known[placeOf(slot.known.size(), number)];
    if (entry.number != number || entry.stored.size() != size_t(slot.pageSize)) return nullptr;
    return &entry;
}

// The plain page whose stored bytes are these, while both keys are the ones
// that read it.
const uint8_t* knownPlain(SqlKeySlot& slot, uint32_t number, const uint8_t* stored) {
    SqlKeySlot::KnownPage* entry = knownPage(slot, number);
    if (!entry || entry->readGeneration != slot.read.generation() ||
        entry->writeGeneration != slot.write.generation() ||
        memcmp(entry->stored.data(), stored, entry->stored.size()) != 0) {
        return nullptr;
    }
    return entry->plain.data();
}

// Stored bytes of this plain page made under this key, if any are known.
const uint8_t* knownStored(SqlKeySlot& slot, uint32_t number, const SqlCodecKey& key, const uint8_t* plain) {
    SqlKeySlot::KnownPage* entry = knownPage(slot, number);
    if (!entry || entry->keyGeneration != key.generation() ||
        memcmp(entry->plain.data(), plain, entry->plain.size()) != 0) {
        return nullptr;
    }
    return entry->stored.data();
}

// The one place of this page number among the known pages. The table
// starts small and doubles while page numbers run past it, up to the
// memory the slot allows, so that a file within that size keeps every page
// it has seen; places already known move with it.
SqlKeySlot::KnownPage& knownPlace(SqlKeySlot& slot, uint32_t number) {
    // A table with a place for every page number up to this one has
    // nothing to grow.
    if (slot.known.size() >= std::max<size_t>(number, 16))
        return slot.known[placeOf(slot.known.size(), number)];
    const size_t most =
        std::max<size_t>(16, std::min<size_t>(SqlKeySlot::kKnownBytes / (2 * size_t(slot.pageSize)), 4096));
    size_t places = std::max<size_t>(slot.known.size(), 16);
    while (places < number && places * 2 <= most) places *= 2;
    if (places != slot.known.size()) {
        // One page number had one place in the smaller table, and keeps
        // one in the larger: no two entries meet.
        std::vector<SqlKeySlot::KnownPage> larger(places);
        for (SqlKeySlot::KnownPage& entry : slot.known) {
            if (entry.number != 0) {
                larger[placeOf(places, entry.number)] = std::move(entry);
            } else {
                // A place a failed write emptied may still hold the image
                // of the page it held before.
                keepCleansed(entry.plain);
                pageBuffers().keep(entry.stored);
            }
        }
        slot.known.swap(larger);
    }
    return slot.known[placeOf(slot.known.size(), number)];
}

// Starts bringing a known page's images into the cache, to be compared
// and copied after a system call that takes about as long as they do.
void prefetchKnown(SqlKeySlot& slot, uint32_t number) {
    const SqlKeySlot::KnownPage* entry = knownPage(slot, number);
    if (!entry || entry->plain.size() != entry->stored.size()) return;
    for (size_t at = 0; at < entry->stored.size(); at += 64) {
        __builtin_prefetch(entry->stored.data() + at, 0, 2);
        __builtin_prefetch(entry->plain.data() + at, 0, 2);
    }
}

void markKnown(SqlKeySlot& slot, SqlKeySlot::KnownPage& entry, uint32_t number, const SqlCodecKey& key) {
    entry.number = number;
    entry.keyGeneration = key.generation();
    entry.readGeneration = slot.read.generation();
    entry.writeGeneration = slot.write.generation();
}

void rememberPage(SqlKeySlot& slot, uint32_t number, const SqlCodecKey& key, const uint8_t* stored,
                  const uint8_t* plain) {
    SqlKeySlot::KnownPage& entry = knownPlace(slot, number);
    auto size = size_t(slot.pageSize);
    markKnown(slot, entry, number, key);
    pageBuffers().fit(entry.stored, size);
    pageBuffers().fit(entry.plain, size);
    entry.stored.assign(stored, stored + size);
    entry.plain.assign(plain, plain + size);
}

void forgetPage(SqlKeySlot& slot, uint32_t number) {
    if (SqlKeySlot::KnownPage* entry = knownPage(slot, number)) entry->stored.clear();
}

// Decodes a page read from disk with whichever of the slot's keys its MAC
// matches and returns that key; a keyless key accepts the bytes as plain
// (and `plain` tells so). Null when none matches.
const SqlCodecKey* decodeWithSlot(const SqlKeySlot& slot, uint8_t* page, uint32_t pageNumber, bool* plain) {
    // The keyed keys first: while a plain file takes a key, a page already
    // written under the new key must not pass as plain.
    const SqlCodecKey* keys[2] = {&slot.read, &slot.write};
    const SqlCodecKey* plainKey = nullptr;
    for (const SqlCodecKey* key : keys) {
        if (!key->hasKey()) {
            plainKey = key;
            continue;
        }
        if (SqlPageCodec::decode(*key, page, slot.pageSize, slot.reserved, pageNumber)) return key;
        // Applying the same keystream again restores the bytes read.
        SqlPageCodec::decode(*key, page, slot.pageSize, slot.reserved, pageNumber);
    }
    *plain = plainKey != nullptr;
    return plainKey;
}

// Encodes the pending main-file pages under the write key and writes them
// (slot lock held); the first failure's code, each page written or forgotten.
int flushPendingLocked(SqlKeySlot& slot) {
    const size_t count = slot.pendingCount;
    if (count == 0) return SQLITE_OK;
    slot.pendingCount = 0;
    if (!slot.write.hasKey()) {
        // The connection let its key go inside a transaction (it is ending):
        // its pages never reach the disk in the clear, and the engine hears
        // that they were not written.
        for (size_t i = 0; i < count; i++) {
            forgetPage(slot, slot.pending[i].number);
            OPENSSL_cleanse(slot.pending[i].plain.data(), slot.pending[i].plain.size());
        }
        return SQLITE_IOERR_WRITE;
    }
    auto* target = static_cast<sqlite3_file*>(slot.pendingTarget);
    const int size = slot.pageSize;
    thread_local std::vector<uint8_t> stored;
    stored.resize(SqlPageCodec::kBatch * size_t(size));
    const uint8_t* plain[SqlPageCodec::kBatch];
    uint8_t* out[SqlPageCodec::kBatch];
    uint32_t numbers[SqlPageCodec::kBatch];
    // A page is encoded straight into its known place unless an earlier
    // page of the batch has the same place; the place holds nothing until
    // its write succeeded.
    SqlKeySlot::KnownPage* places[SqlPageCodec::kBatch];
    // The table grows before any place of it is held.
    for (size_t i = 0; i < count; i++) knownPlace(slot, slot.pending[i].number);
    for (size_t i = 0; i < count; i++) {
        plain[i] = slot.pending[i].plain.data();
        numbers[i] = slot.pending[i].number;
        places[i] = &knownPlace(slot, numbers[i]);
        for (size_t j = 0; j < i; j++)
            if (places[j] == places[i]) places[i] = nullptr;
        if (places[i]) {
            pageBuffers().fit(places[i]->stored, size_t(size));
            places[i]->stored.resize(size_t(size));
            places[i]->number = 0;
            out[i] = places[i]->stored.data();
        } else {
            out[i] = stored.data() + i * size_t(size);
        }
    }
    SqlPageCodec::encodeMany(slot.write, plain, out, numbers, count, size, slot.reserved);
    int rc = SQLITE_OK;
    for (size_t i = 0; i < count; i++) {
        const sqlite3_int64 offset = sqlite3_int64(numbers[i] - 1) * size;
        int written = target->pMethods->xWrite(target, out[i], size, offset);
        if (written != SQLITE_OK) {
            if (places[i]) places[i]->stored.clear();
            forgetPage(slot, numbers[i]);
            if (rc == SQLITE_OK) rc = written;
        } else if (places[i]) {
            // The plain image changes places with the pending one (whose
            // buffer the next batch fills): no copy.
            markKnown(slot, *places[i], numbers[i], slot.write);
            places[i]->plain.swap(slot.pending[i].plain);
            places[i]->plain.resize(size_t(size));
        } else {
            rememberPage(slot, numbers[i], slot.write, out[i], plain[i]);
        }
    }
    return rc;
}

// Before any call on a keyed main file or its journal other than a page
// write of the main file: the pending pages reach the file.
int flushPending(CodecFile* cf) {
    if (!cf->slot) return SQLITE_OK;
    SqlKeySlot& slot = **cf->slot;
    std::lock_guard<std::mutex> guard(slot.lock);
    return flushPendingLocked(slot);
}

int codecClose(sqlite3_file* f) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    int flushed = flushPending(cf);
    int rc = cf->real()->pMethods ? cf->real()->pMethods->xClose(cf->real()) : SQLITE_OK;
    if (rc == SQLITE_OK) rc = flushed;
    if (cf->name) {
        std::lock_guard<std::mutex> guard(gRegistryLock);
        auto [begin, end] = mainFiles().equal_range(*cf->name);
        for (auto it = begin; it != end; ++it) {
            if (it->second == cf) {
                mainFiles().erase(it);
                break;
            }
        }
    }
    delete cf->name;
    delete cf->slot;
    cf->name = nullptr;
    cf->slot = nullptr;
    return rc;
}

int readPage(CodecFile* cf, SqlKeySlot& slot, void* out, int amount, sqlite3_int64 offset, bool relearn) {
    sqlite3_file* real = cf->real();
    if (!cf->journal && slot.pageSize == 0) {
        uint8_t header[8];
        if (real->pMethods->xRead(real, header, 8, 16) == SQLITE_OK) learnLayout(slot, header);
    }
    if (!codecApplies(slot)) return real->pMethods->xRead(real, out, amount, offset);
    const int size = slot.pageSize;
    if (cf->journal) {
        // Page images of the journal follow their 4-byte page number, at an
        // offset 4 past a multiple of 8; headers and counts are plain.
        if (amount != size || offset % 8 != 4) return real->pMethods->xRead(real, out, amount, offset);
        uint8_t number[4];
        int rc = real->pMethods->xRead(real, number, 4, offset - 4);
        if (rc != SQLITE_OK) return rc;
        rc = real->pMethods->xRead(real, out, amount, offset);
        if (rc != SQLITE_OK) return rc;
        if (!slot.read.hasKey()) return SQLITE_OK;
        if (!SqlPageCodec::decode(slot.read, static_cast<uint8_t*>(out), size, slot.reserved,
                                  bytes::loadBe32(number))) {
            return SQLITE_CORRUPT;
        }
        return SQLITE_OK;
    }
    sqlite3_int64 pageIndex = offset / size;
    int within = int(offset % size);
    if (within + amount > size) return SQLITE_IOERR_READ;
    thread_local std::vector<uint8_t> page;
    pageBuffers().fit(page, size_t(size));
    page.resize(static_cast<size_t>(size));
    prefetchKnown(slot, uint32_t(pageIndex + 1));
    int rc = real->pMethods->xRead(real, page.data(), size, pageIndex * size);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        if (pageIndex == 0 && relearn) {
            // A file shorter than its first page may have a smaller page size
            // than the one known.
            uint8_t header[8];
            int knownSize = slot.pageSize;
            if (real->pMethods->xRead(real, header, 8, 16) == SQLITE_OK) learnLayout(slot, header);
            if (slot.pageSize != knownSize) return readPage(cf, slot, out, amount, offset, false);
        }
        // Past the end of the file: the engine sees zeros, as it would.
        memset(out, 0, size_t(amount));
        return rc;
    }
    if (rc != SQLITE_OK) return rc;
    auto pageNumber = uint32_t(pageIndex + 1);
    if (pageNumber == 1) {
        // Bytes 16..23 stay plain: another connection may have changed the
        // page size, and then the page is read again at the new one.
        int knownSize = slot.pageSize, knownReserved = slot.reserved;
        learnLayout(slot, page.data() + kLayoutStart);
        if (relearn && (slot.pageSize != knownSize || slot.reserved != knownReserved))
            return readPage(cf, slot, out, amount, offset, false);
    }
    if (const uint8_t* plain = knownPlain(slot, pageNumber, page.data())) {
        memcpy(out, plain + within, size_t(amount));
        return SQLITE_OK;
    }
    // A whole page is decoded in the engine's buffer, a part of one in a
    // buffer of its own; the stored bytes then change places with the known
    // place's old ones.
    thread_local std::vector<uint8_t> part;
    const bool whole = within == 0 && amount == size;
    if (!whole) part.resize(size_t(size));
    uint8_t* decoded = whole ? static_cast<uint8_t*>(out) : part.data();
    memcpy(decoded, page.data(), size_t(size));
    bool plain = false;
    const SqlCodecKey* key = decodeWithSlot(slot, decoded, pageNumber, &plain);
    if (!key) {
        // A page that fails its MAC is never handed on: a wrong key shows as
        // "not a database", any other mismatch as corruption.
        if (whole) memset(out, 0, size_t(amount));
        return pageNumber == 1 ? SQLITE_NOTADB : SQLITE_CORRUPT;
    }
    if (!plain) {
        SqlKeySlot::KnownPage& entry = knownPlace(slot, pageNumber);
        markKnown(slot, entry, pageNumber, *key);
        entry.stored.swap(page);
        pageBuffers().fit(entry.plain, size_t(size));
        entry.plain.assign(decoded, decoded + size);
    }
    if (!whole) memcpy(out, decoded + within, size_t(amount));
    return SQLITE_OK;
}

int codecRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    SqlKeySlot& slot = **cf->slot;
    std::lock_guard<std::mutex> guard(slot.lock);
    if (int rc = flushPendingLocked(slot); rc != SQLITE_OK) return rc;
    if (!keyed(slot)) return cf->real()->pMethods->xRead(cf->real(), out, amount, offset);
    return readPage(cf, slot, out, amount, offset, true);
}

int codecWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    sqlite3_file* real = cf->real();
    SqlKeySlot& slot = **cf->slot;
    std::lock_guard<std::mutex> guard(slot.lock);
    // Anything but a whole page of the main file under the write key lets
    // the pending pages go first; page 1 waits with the others while the
    // layout it carries is the one its pages were made with.
    const bool batched = !cf->journal && slot.write.hasKey() && codecApplies(slot) &&
                         amount == slot.pageSize && offset % slot.pageSize == 0 &&
                         (offset != 0 || carriesLayout(slot, static_cast<const uint8_t*>(in) + kLayoutStart));
    if (!batched) {
        if (int rc = flushPendingLocked(slot); rc != SQLITE_OK) return rc;
    }
    if (!keyed(slot)) return real->pMethods->xWrite(real, in, amount, offset);
    const auto* bytes = static_cast<const uint8_t*>(in);
    if (!cf->journal && offset == 0 && amount >= 24) learnLayout(slot, bytes + 16);
    if (!codecApplies(slot)) return real->pMethods->xWrite(real, in, amount, offset);
    const int size = slot.pageSize;
    const SqlCodecKey* key = &slot.write;
    uint32_t pageNumber = 0;
    if (cf->journal) {
        if (amount != size || offset % 8 != 4) {
            // A page number (at a multiple of 8, where a checksum is 4 past
            // one) comes just before its image: the known images of that
            // page are wanted next.
            if (amount == 4 && offset % 8 == 0)
                prefetchKnown(slot, bytes::loadBe32(static_cast<const uint8_t*>(in)));
            int rc = real->pMethods->xWrite(real, in, amount, offset);
            if (amount == 4) {
                cf->numberOffset = rc == SQLITE_OK ? offset : -1;
                memcpy(cf->number, in, 4);
            }
            return rc;
        }
        if (cf->numberOffset == offset - 4) {
            pageNumber = bytes::loadBe32(cf->number);
        } else {
            uint8_t number[4];
            int rc = real->pMethods->xRead(real, number, 4, offset - 4);
            if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
            pageNumber = bytes::loadBe32(number);
        }
        key = &slot.read;
    } else {
        // The engine writes the main file in whole pages only.
        if (amount != size || offset % size != 0) return SQLITE_IOERR_WRITE;
        pageNumber = uint32_t(offset / size + 1);
    }
    if (!key->hasKey()) return real->pMethods->xWrite(real, in, amount, offset);
    thread_local std::vector<uint8_t> page;
    page.resize(static_cast<size_t>(size));
    if (cf->journal) {
        // The image of a page as it is on disk, under the journal's key: its
        // stored bytes serve as they are.
        if (const uint8_t* stored = knownStored(slot, pageNumber, *key, bytes))
            return real->pMethods->xWrite(real, stored, size, offset);
        SqlPageCodec::encode(*key, bytes, page.data(), size, slot.reserved, pageNumber);
        return real->pMethods->xWrite(real, page.data(), size, offset);
    }
    if (batched) {
        // A page written again before the batch goes replaces its image.
        size_t at = 0;
        while (at < slot.pendingCount && slot.pending[at].number != pageNumber) at++;
        if (at == slot.pendingCount) {
            if (slot.pending.size() < SqlPageCodec::kBatch) slot.pending.resize(SqlPageCodec::kBatch);
            slot.pending[at].number = pageNumber;
            slot.pendingCount++;
        }
        pageBuffers().fit(slot.pending[at].plain, size_t(size));
        slot.pending[at].plain.assign(bytes, bytes + size);
        slot.pendingTarget = real;
        return slot.pendingCount == SqlPageCodec::kBatch ? flushPendingLocked(slot) : SQLITE_OK;
    }
    SqlPageCodec::encode(*key, bytes, page.data(), size, slot.reserved, pageNumber);
    int rc = real->pMethods->xWrite(real, page.data(), size, offset);
    if (rc == SQLITE_OK)
        rememberPage(slot, pageNumber, *key, page.data(), bytes);
    else
        forgetPage(slot, pageNumber);
    return rc;
}

int codecTruncate(sqlite3_file* f, sqlite3_int64 size) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    if (int rc = flushPending(reinterpret_cast<CodecFile*>(f)); rc != SQLITE_OK) return rc;
    return real->pMethods->xTruncate(real, size);
}
int codecSync(sqlite3_file* f, int flags) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    if (int rc = flushPending(reinterpret_cast<CodecFile*>(f)); rc != SQLITE_OK) return rc;
    return real->pMethods->xSync(real, flags);
}
int codecFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    if (int rc = flushPending(reinterpret_cast<CodecFile*>(f)); rc != SQLITE_OK) return rc;
    return real->pMethods->xFileSize(real, size);
}
// A main file's lock, as its journal's owner is told by it.
void noteLock(CodecFile* cf, int level) {
    if (!cf->name) return;
    std::lock_guard<std::mutex> guard(gRegistryLock);
    cf->lockLevel = level;
}
int codecLock(sqlite3_file* f, int level) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    if (int rc = flushPending(cf); rc != SQLITE_OK) return rc;
    const int rc = cf->real()->pMethods->xLock(cf->real(), level);
    if (rc == SQLITE_OK) noteLock(cf, level);
    return rc;
}
int codecUnlock(sqlite3_file* f, int level) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    if (int rc = flushPending(cf); rc != SQLITE_OK) return rc;
    const int rc = cf->real()->pMethods->xUnlock(cf->real(), level);
    if (rc == SQLITE_OK) noteLock(cf, level);
    return rc;
}
int codecCheckReserved(sqlite3_file* f, int* out) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    if (int rc = flushPending(reinterpret_cast<CodecFile*>(f)); rc != SQLITE_OK) return rc;
    return real->pMethods->xCheckReservedLock(real, out);
}
int codecFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    if (int rc = flushPending(reinterpret_cast<CodecFile*>(f)); rc != SQLITE_OK) return rc;
    return real->pMethods->xFileControl(real, op, arg);
}
int codecSectorSize(sqlite3_file* f) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    return real->pMethods->xSectorSize(real);
}
int codecDevice(sqlite3_file* f) {
    sqlite3_file* real = reinterpret_cast<CodecFile*>(f)->real();
    return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1: no shared memory and no memory mapping, so every page passes
// through the reads and writes above.
const sqlite3_io_methods kCodecMethods = {1,
                                          codecClose,
                                          codecRead,
                                          codecWrite,
                                          codecTruncate,
                                          codecSync,
                                          codecFileSize,
                                          codecLock,
                                          codecUnlock,
                                          codecCheckReserved,
                                          codecFileControl,
                                          codecSectorSize,
                                          codecDevice,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr};

int memoryClose(sqlite3_file* f) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    delete cf->memory;
    cf->memory = nullptr;
    return SQLITE_OK;
}
int memoryRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    std::vector<uint8_t>& m = *reinterpret_cast<CodecFile*>(f)->memory;
    auto* o = static_cast<uint8_t*>(out);
    if (offset >= sqlite3_int64(m.size())) {
        memset(o, 0, size_t(amount));
        return SQLITE_IOERR_SHORT_READ;
    }
    size_t have = std::min(size_t(amount), m.size() - size_t(offset));
    memcpy(o, m.data() + offset, have);
    if (have < size_t(amount)) {
        memset(o + have, 0, size_t(amount) - have);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}
int memoryWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    std::vector<uint8_t>& m = *reinterpret_cast<CodecFile*>(f)->memory;
    try {
        if (size_t(offset) + size_t(amount) > m.size()) m.resize(size_t(offset) + size_t(amount));
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    }
    memcpy(m.data() + offset, in, size_t(amount));
    return SQLITE_OK;
}
int memoryTruncate(sqlite3_file* f, sqlite3_int64 size) {
    std::vector<uint8_t>& m = *reinterpret_cast<CodecFile*>(f)->memory;
    if (size_t(size) < m.size()) m.resize(size_t(size));
    return SQLITE_OK;
}
int memorySync(sqlite3_file*, int) {
    return SQLITE_OK;
}
int memoryFileSize(sqlite3_file* f, sqlite3_int64* size) {
    *size = sqlite3_int64(reinterpret_cast<CodecFile*>(f)->memory->size());
    return SQLITE_OK;
}
int memoryLock(sqlite3_file*, int) {
    return SQLITE_OK;
}
int memoryCheckReserved(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int memoryFileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}
int memorySectorSize(sqlite3_file*) {
    return 512;
}
int memoryDevice(sqlite3_file*) {
    return 0;
}

const sqlite3_io_methods kMemoryMethods = {1,
                                           memoryClose,
                                           memoryRead,
                                           memoryWrite,
                                           memoryTruncate,
                                           memorySync,
                                           memoryFileSize,
                                           memoryLock,
                                           memoryLock,
                                           memoryCheckReserved,
                                           memoryFileControl,
                                           memorySectorSize,
                                           memoryDevice,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

constexpr int kTemporaryKinds =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* cf = reinterpret_cast<CodecFile*>(f);
    memset(cf, 0, sizeof(CodecFile));
    if (!name || (flags & kTemporaryKinds)) {
        // Temporary files never reach the disk: they may hold plain page images
        // of a keyed database.
        cf->memory = new (std::nothrow) std::vector<uint8_t>();
        if (!cf->memory) return SQLITE_NOMEM;
        cf->base.pMethods = &kMemoryMethods;
        if (outFlags) *outFlags = flags;
        return SQLITE_OK;
    }
    bool main = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    bool journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    if (!main && !journal) {
        // Super-journals and the rest: the system's files as they are.
        return gUnix->xOpen(gUnix, name, f, flags, outFlags);
    }
    std::shared_ptr<SqlKeySlot> slot;
    {
        std::lock_guard<std::mutex> guard(gRegistryLock);
        if (main) {
            slot = gPending ? gPending : std::make_shared<SqlKeySlot>();
            gPending.reset();
        } else {
            std::string mainName(name);
            const std::string suffix = "-journal";
            if (mainName.size() > suffix.size() &&
                mainName.compare(mainName.size() - suffix.size(), suffix.size(), suffix) == 0) {
                mainName.resize(mainName.size() - suffix.size());
            }
            slot = slotOfJournalOwner(mainName);
            if (!slot) slot = std::make_shared<SqlKeySlot>();
        }
    }
    int rc = gUnix->xOpen(gUnix, name, cf->real(), flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    cf->journal = journal;
    cf->numberOffset = -1;
    cf->slot = new std::shared_ptr<SqlKeySlot>(std::move(slot));
    cf->base.pMethods = &kCodecMethods;
    if (main) {
        cf->name = new std::string(name);
        std::lock_guard<std::mutex> guard(gRegistryLock);
        mainFiles().emplace(name, cf);
    }
    return SQLITE_OK;
}

void registerVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        gUnix = sqlite3_vfs_find("unix");
        gVfs = *gUnix;
        gVfs.iVersion = 3;
        gVfs.szOsFile = int(sizeof(CodecFile)) + gUnix->szOsFile;
        gVfs.pNext = nullptr;
        gVfs.zName = kVfsName;
        gVfs.pAppData = nullptr;
        gVfs.xOpen = vfsOpen;
        sqlite3_vfs_register(&gVfs, 0);
    });
}

} // namespace

SqlKeySlot::~SqlKeySlot() {
    // Plain page images go with the slot; the buffers are kept for the
    // next connections.
    for (KnownPage& entry : known) {
        keepCleansed(entry.plain);
        pageBuffers().keep(entry.stored);
    }
    for (PendingPage& page : pending) keepCleansed(page.plain);
}

const char* SqlCodecVfs::name() {
    registerVfs();
    return kVfsName;
}

std::mutex& SqlCodecVfs::openLock() {
    static std::mutex lock;
    return lock;
}

void SqlCodecVfs::setPendingSlot(std::shared_ptr<SqlKeySlot> slot) {
    std::lock_guard<std::mutex> guard(gRegistryLock);
    gPending = std::move(slot);
}

} // namespace player::sql
