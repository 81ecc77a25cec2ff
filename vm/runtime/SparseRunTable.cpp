#include "vm/runtime/SparseRunTable.h"

namespace qvmplus {

uint32_t sparseRunLookup(int32_t id, SparseRunTable table) {
    for (const uint16_t* p = table;;) {
        const int32_t count = p[0];
        if (count == 0) return 0;
        id -= p[1];
        if (id < 0) return 0;
        if (id < count) return p[2 + id];
        p += 2 + count;
    }
}

} // namespace qvmplus
