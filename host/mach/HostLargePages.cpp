#include "host/mach/HostLargePages.h"

#include <sys/mman.h>

namespace hostkernel {

void vmAdviseLargePages(void* address, size_t length) {
    madvise(address, length, MADV_HUGEPAGE);
}

} // namespace hostkernel
