#include "vm/bytecode/Domain.h"

#include "vm/core/QvmCore.h"

namespace qvmplus {

Domain* Domain::create(QvmCore* core, Domain* parent) {
    return makeExact<Domain>(core->gc(), core, parent);
}

Domain::Domain(QvmCore* core, Domain* parent) : core_(core) {
    levels_.push_back(this);
    if (parent)
        for (Domain* d : parent->levels_) levels_.push_back(d);
}

} // namespace qvmplus
