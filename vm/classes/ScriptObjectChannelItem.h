// Any other value on its way to another worker: its object encoding,
// decoded afresh each time the item is read, so every read yields a new
// object graph in the reading Toplevel.
#pragma once

#include "vm/classes/ByteArray.h"
#include "vm/classes/ChannelItem.h"

namespace qvmplus {

class ScriptObjectChannelItem : public ChannelItem {
public:
    // The value encoded in toplevel; the encoder's errors propagate.
    static ScriptObjectChannelItem* encode(Toplevel* toplevel, Atom value);
    Atom getAtom(Toplevel* toplevel) override;

    ByteArray::BufferRef buffer;
};

} // namespace qvmplus
