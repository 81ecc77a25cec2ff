// The collector with the internals its own sources work with: the page
// heap, the large-object allocator, the core hooks, telemetry and the
// abort unwinding. Users outside gc/ include GC.h and, where they need one
// of these, that header alone.
#pragma once

#include "gc/AbortUnwindObject.h"
#include "gc/GC.h"
#include "gc/GCCoreHooks.h"
#include "gc/GCHeap.h"
#include "gc/GCLargeAlloc.h"
#include "gc/Telemetry.h"
