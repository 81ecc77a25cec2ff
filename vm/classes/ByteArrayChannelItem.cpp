#include "vm/classes/ByteArrayChannelItem.h"

#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ChannelItem* ByteArrayObject::makeChannelItem() {
    ByteArrayChannelItem* item;
    if (byteArray_.isShareable()) {
        // Borrowed bytes are made the buffer's own first: the lender lives
        // in this worker only.
        if (byteArray_.isBorrowed())
            byteArray_.ensureCapacity(byteArray_.getLength() ? byteArray_.getLength() : 1);
        item = new ByteArrayChannelItem(byteArray_.buffer(), true, false);
    } else {
        ByteArray::Buffer* copy = ByteArray::detachedCopy(byteArray_.buffer());
        if (!copy) byteArray_.throwMemoryError();
        item = new ByteArrayChannelItem(copy, false, true);
    }
    toplevel()->registerObjectById(item->buffer.get(), this);
    return item;
}

Atom ByteArrayChannelItem::getAtom(Toplevel* toplevel) {
    if (ScriptObject* known = toplevel->lookupObjectById(buffer.get())) return known->atom();
    ClassClosure* c = registeredClassObject(toplevel, RegisteredClass::kByteArray);
    if (c == nullptr) toplevel->raiseArgumentError(kInvalidParameterError); // no ByteArray class here
    VTable* ivt = c->ivtable();
    ByteArrayObject* o;
    if (shareable) {
        ByteArray shared(toplevel, buffer.get(), true);
        o = new (ScriptObject::allocate(ivt, sizeof(ByteArrayObject)))
            ByteArrayObject(ivt, c->prototype(), shared);
    } else {
        // A copy of its own, so that the item may be read again.
        ByteArray::Buffer* copy = ByteArray::detachedCopy(buffer.get());
        if (!copy) toplevel->raiseMemoryError(kOutOfMemoryError);
        o = new (ScriptObject::allocate(ivt, sizeof(ByteArrayObject)))
            ByteArrayObject(ivt, c->prototype(), copy);
        copy->release();
    }
    toplevel->registerObjectById(buffer.get(), o);
    return o->atom();
}

} // namespace qvmplus
