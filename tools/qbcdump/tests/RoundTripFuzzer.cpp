// For every block the reader accepts, the printed listing must assemble back
// into the bytes the writer makes of that block.
#include "tools/qasm/Assembler.h"
#include "tools/qbcdump/BlockPrinter.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qbc::Block block;
    try {
        block = qbc::BlockReader::read(std::span<const uint8_t>(data, size));
    } catch (const qbc::FormatError&) {
        return 0;
    }
    std::string listing = qbcdump::BlockPrinter::print(block);
    try {
        if (qasm::Assembler::assemble(listing, "listing") != qbc::BlockWriter::write(block)) {
            std::fprintf(stderr, "listing assembles to other bytes:\n%s", listing.c_str());
            std::abort();
        }
    } catch (const qasm::AssemblyError& e) {
        std::fprintf(stderr, "%s\n%s", e.what(), listing.c_str());
        std::abort();
    }
    return 0;
}
