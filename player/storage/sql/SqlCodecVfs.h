// The file layer every connection of the engine layer opens its files
// through: the system's "unix" files, with the page codec applied to the
// main database file and its rollback journal of a keyed connection, and
// temporary files kept in memory so no plain page image reaches the disk.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/storage/sql/SqlPageCodec.h"

namespace player::sql {

// The keys of one keyed database: pages are written with `write` and read
// (and journaled) with `read`; the two differ only while the key changes.
struct SqlKeySlot {
    std::mutex lock;
    SqlCodecKey write;
    SqlCodecKey read;
    // The usable layout, from the database header (0 until known).
    int pageSize = 0;
    int reserved = 0;
    // Pages of the main file as last read or written, stored and plain. The
    // engine reads page 1 at the start of every transaction and journals a
    // page's image as it was on disk: an unchanged page is neither decoded
    // nor encoded again. Each page number has one place.
    struct KnownPage {
        uint32_t number = 0;
        // The key the stored bytes were made under, and both keys of the
        // slot at the time.
        uint64_t keyGeneration = 0;
        uint64_t readGeneration = 0;
        uint64_t writeGeneration = 0;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> plain;
    };
    // Up to this many bytes of stored and plain images (16 MiB: 2,048 pages
    // of 4 KiB, a file of 8 MiB), no more than the file has pages. A page
    // the engine lets go of and reads again costs a plain database a copy
    // out of the system's cache, a keyed one its keystream and its serial
    // MAC (about 4 us): a file of 1,450 pages under a mixed workload missed
    // 5,300 pages a run with room for 1,024, none with room for 2,048.
    static constexpr size_t kKnownBytes = 16u << 20;
    std::vector<KnownPage> known;
    // Main-file pages written by the engine and not yet encoded: they are
    // encoded together (their MACs side by side) once a batch is full or
    // before any other call on the main file or its journal, so the file
    // never shows the engine anything but what it wrote. The page buffers
    // are kept for the next batch and cleansed with the slot.
    struct PendingPage {
        uint32_t number = 0;
        std::vector<uint8_t> plain;
    };
    std::vector<PendingPage> pending;
    size_t pendingCount = 0;
    // The main file's own file the pending pages go to.
    void* pendingTarget = nullptr;

    SqlKeySlot() = default;
    SqlKeySlot(const SqlKeySlot&) = delete;
    SqlKeySlot& operator=(const SqlKeySlot&) = delete;
    ~SqlKeySlot();
};

class SqlCodecVfs {
public:
    // The name connections pass to the engine's open; registers the layer on
    // first use.
    static const char* name();

    // Runs `open` (which opens the main database file through this layer)
    // with the slot handed to that file; one such open runs at a time.
    template <typename Open>
    static int openWithSlot(const std::shared_ptr<SqlKeySlot>& slot, Open open) {
        std::lock_guard<std::mutex> guard(openLock());
        setPendingSlot(slot);
        int rc = open();
        setPendingSlot(nullptr);
        return rc;
    }

private:
    static std::mutex& openLock();
    static void setPendingSlot(std::shared_ptr<SqlKeySlot> slot);
};

} // namespace player::sql
