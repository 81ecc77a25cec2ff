// The sizes of the core's bounded caches, set by the embedder.
#include "vm/core/QCache.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

void QvmCore::setCacheSize(const CacheSizes& sizes) {
    if (isVerboseFor(VMSettings::kVerboseTraits))
        console.writeCString("setCacheSize: bindings ")
            .writeUint(sizes.bindings)
            .writeCString(" metadata ")
            .writeUint(sizes.metadata)
            .writeChar('\n');
    bindingsCache_->setCapacity(sizes.bindings);
    metadataCache_->setCapacity(sizes.metadata);
    signatureCache_->setCapacity(sizes.signatures);
}

} // namespace qvmplus
