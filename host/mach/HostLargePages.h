// The large-page hint for anonymous memory, provided over Linux.
#pragma once

#include <cstddef>

namespace hostkernel {

// Asks for large pages over the range, so that filling it takes fewer page
// faults; pages are still committed only when first touched.
void vmAdviseLargePages(void* address, size_t length);

} // namespace hostkernel
