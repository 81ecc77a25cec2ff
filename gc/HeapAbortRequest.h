// The size of the request that led to the heap's abort, for the host that
// reports it: a caller about to abort notes what it was asked for, and the
// host's entry point reads it after the abort reached its frame. Per thread.
#pragma once

#include <cstdint>

namespace HXgc {

void noteAbortRequest(uint64_t requestBytes);
// 0 when no size was noted.
uint64_t abortRequestBytes();

} // namespace HXgc
