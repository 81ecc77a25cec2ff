// `qvfbuild --list`: the header and every tag of a content file as read by
// the player's own TagReader: code, offset, length and the decoded fields
// of the tags the builder writes (sprites with their tags indented).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvfbuild {

// The file in its uncompressed form (a "CQV" or "ZQV" body inflated, the
// signature's first letter kept in its case and made 'U'); throws
// BuildError when the header or the compressed body is bad. complete (when
// given) says whether the body ran to its end and gave the declared length.
std::vector<uint8_t> decompressQvf(const std::vector<uint8_t>& file, bool* complete = nullptr);

// The listing; a file whose tags stop early or run past its end is listed
// up to the fault, with a line saying what went wrong.
std::string listQvf(const std::vector<uint8_t>& file);

} // namespace qvfbuild
