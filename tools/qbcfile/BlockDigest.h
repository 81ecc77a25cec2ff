// The digest that names a stripped block compiled into the executable: the
// SHA-1 of its bytes. The translator writes it into the block's descriptor
// and into the 24-byte reference that content carries; the VM only compares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qbc {

std::array<uint8_t, 20> blockDigest(const uint8_t* bytes, size_t size);

} // namespace qbc
