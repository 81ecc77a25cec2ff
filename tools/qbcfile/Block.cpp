#include "tools/qbcfile/Block.h"

namespace qbc {

uint32_t runtimeParts(const Block& block, uint32_t index) {
    for (int depth = 0; depth < 4 && index >= 1 && index <= block.multinames.size(); depth++) {
        const Multiname& m = block.multiname(index);
        switch (m.kind) {
        case mnkind::RTQName:
        case mnkind::RTQNameA:
        case mnkind::MultinameL:
        case mnkind::MultinameLA:
            return 1;
        case mnkind::RTQNameL:
        case mnkind::RTQNameLA:
            return 2;
        case mnkind::TypeName:
            index = m.base;
            continue;
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace qbc
