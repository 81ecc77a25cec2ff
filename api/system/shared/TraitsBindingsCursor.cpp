#include "api/system/shared/TraitsBindingsCursor.h"

#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"

namespace player {

TraitsBindingsCursor::TraitsBindingsCursor(qvmplus::Traits* traits)
    : bindings_(traits ? traits->getBindings() : nullptr) {}

bool TraitsBindingsCursor::next(qvmplus::String** name, qvmplus::Namespace** ns, uint32_t* binding) {
    while (index_ >= 0 && bindings_) {
        if (size_t(index_) < bindings_->table.size()) {
            const qvmplus::TraitsBindings::Entry& entry = (bindings_->table.begin() + index_)->second;
            index_++;
            if (!entry.name) continue;
            *name = entry.name;
            *ns = entry.ns;
            *binding = entry.binding;
            return true;
        }
        bindings_ = bindings_->base;
        index_ = 0;
    }
    index_ = -1;
    return false;
}

} // namespace player
