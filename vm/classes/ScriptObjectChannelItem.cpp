#include "vm/classes/ScriptObjectChannelItem.h"

#include "vm/classes/QvmStreamWrappers.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ScriptObjectChannelItem* ScriptObjectChannelItem::encode(Toplevel* toplevel, Atom value) {
    ByteArray bytes(toplevel);
    {
        QvmOutputWrapper writer(toplevel, &bytes, ObjectEncodingTypes::of(toplevel));
        writer.writeAtom(value);
    }
    // The encoding leaves this worker's heap: a copy outside it. A copy that
    // cannot be had is an error, not an empty value.
    ByteArray::Buffer* copy = ByteArray::detachedCopy(bytes.buffer());
    if (!copy) toplevel->raiseMemoryError(kOutOfMemoryError);
    auto* item = new ScriptObjectChannelItem();
    item->buffer = ByteArray::BufferRef(copy, true);
    return item;
}

Atom ScriptObjectChannelItem::getAtom(Toplevel* toplevel) {
    ByteArray bytes(toplevel);
    const ByteArray::Buffer* b = buffer.get();
    if (b && b->length) bytes.write(b->array, b->length);
    bytes.setPosition(0);
    QvmInputWrapper reader(toplevel, &bytes, ObjectEncodingTypes::of(toplevel));
    return reader.readAtom();
}

} // namespace qvmplus
