// Feeds arbitrary bytes to the block reader, strict and not: it must either
// return a block or raise FormatError, and a block it returns must write, read
// back and write again to the same bytes.
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    for (bool strict : {false, true}) {
        try {
            qbc::Block b =
                qbc::BlockReader::read(bytes, strict ? qbc::ReadOptions::strictly() : qbc::ReadOptions());
            std::vector<uint8_t> again = qbc::BlockWriter::write(b);
            qbc::Block c =
                qbc::BlockReader::read(again, strict ? qbc::ReadOptions::strictly() : qbc::ReadOptions());
            if (qbc::BlockWriter::write(c) != again) std::abort();
        } catch (const qbc::FormatError&) {
        }
    }
    return 0;
}
