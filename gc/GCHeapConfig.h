// Settings of the page heap and the policy numbers the collectors share.
// The host builds one (the defaults already apply HXGC_HEAP_LIMIT and
// HXGC_HEAP_SOFT_LIMIT), adjusts it and hands it to GCHeap::init, which keeps
// the live copy. Options applied to the live copy later are written without
// a lock, so every field is a relaxed atomic.
#pragma once

#include <cstdint>

#include "gc/RelaxedAtomic.h"

namespace HXgc {

class GCHeapConfig {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    static constexpr int kLoadBands = 7;

    // Defaults, then the two limit variables of the environment. A value
    // that is not a decimal page count within 32 bits is ignored.
    GCHeapConfig();

    // Applies one memory option ("-memstats", "-memlimit=4096" ...). Returns
    // whether the text is a memory option; badValue is set (and nothing
    // changed) when a recognised option has a missing or unacceptable value.
    // nextArgument is the following command-line argument, used when the
    // option stands alone ("-memlimit" "4096"); null when there is none.
    bool parseOption(const char* text, bool& badValue, const char* nextArgument = nullptr);

    // True for the options that take a value.
    static bool optionTakesValue(const char* text);

    // Pages the heap grows to when constructed.
    RelaxedAtomic<uint32_t> initialPages = 512;
    // Limits on the total heap size with external bytes, in pages.
    RelaxedAtomic<uint32_t> hardLimitPages = kNoLimit;
    RelaxedAtomic<uint32_t> softLimitPages = 0; // 0: none
    // Non-zero: exit the process with this status on out of memory.
    RelaxedAtomic<uint32_t> oomExitStatus = 0;
    RelaxedAtomic<bool> useVirtualMemory;
    // Release whole free regions when more than half the heap is free.
    RelaxedAtomic<bool> trimRegions = true;
    // Recommit an assembled run with one commit over its whole range.
    RelaxedAtomic<bool> commitOverCommitted;
    RelaxedAtomic<bool> verbose = false;
    // Give free pages back to the system.
    RelaxedAtomic<bool> returnMemory = true;
    RelaxedAtomic<bool> memoryStats = false;
    RelaxedAtomic<bool> eagerSweep = false;
    // Heap growth factor per heap-size band, and each band's upper bound in
    // megabytes; the first band whose cutoff the heap size is below applies.
    RelaxedAtomic<double> loadFactors[kLoadBands];
    RelaxedAtomic<double> loadCutoffs[kLoadBands];
    RelaxedAtomic<double> loadCeiling = 1.15;
    RelaxedAtomic<double> workFraction = 0.25;
};

} // namespace HXgc
