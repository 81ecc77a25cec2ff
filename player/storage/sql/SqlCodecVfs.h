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
    // Page 1 as last read or written, stored and plain: the engine reads its
    // header at the start of every transaction, and an unchanged page needs
    // no second decoding. Valid while both keys are those it was made under.
    struct {
        std::vector<uint8_t> stored;
        std::vector<uint8_t> plain;
        uint64_t readGeneration = 0;
        uint64_t writeGeneration = 0;
    } firstPage;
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
