// The managed base whose destructor the collector runs when the object
// dies (its mark byte carries the finalize flag). Objects of this kind are
// allocated with the finalize flag and constructed in place.
#pragma once

#include "gc/GCTraceableBase.h"

namespace HXgc {

class GCFinalizedObject : public GCTraceableBase {
public:
    ~GCFinalizedObject() override = default;
};

} // namespace HXgc
