// A byte array on its way to another worker: a shareable byte array's own
// storage, so that every worker sees the same bytes, or a private copy of
// another's. The receiving Toplevel yields one object per storage record.
#pragma once

#include "vm/classes/ByteArray.h"
#include "vm/classes/ChannelItem.h"

namespace qvmplus {

class ByteArrayChannelItem : public ChannelItem {
public:
    ByteArrayChannelItem(ByteArray::Buffer* b, bool shareable, bool adopt)
        : buffer(b, adopt), shareable(shareable) {}
    Atom getAtom(Toplevel* toplevel) override;

    ByteArray::BufferRef buffer;
    bool shareable;
};

} // namespace qvmplus
