// A test assembler of shader bytecode: the first line names the shader
// ("vertex" or "fragment", optionally "version N"), then one token per line
// or per ';': an opcode by name (or "#N" for a raw opcode number), the
// destination unless the opcode has none, then the sources.
//   registers: a attribute, c constant, t temporary, o output, v varying,
//              s sampler, K T L I the rewriter's constant, temporary, inline
//              temporary and index register; a number follows
//   destination: t0.xz (mask; all lanes without one)
//   source: t0.yx (swizzle, the last letter repeated; identity without one),
//           c[t1.y+3].xyzw (an indirect read through t1's lane y)
//   sampler: s0<cube repeat linear mip=1 bias=-2 format=2 flags=8>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::vgsl::test {

// The program's bytes; an empty vector and *error set when text is wrong.
std::vector<uint8_t> assemble(const std::string& text, std::string* error = nullptr);
// assemble that fails the current test on an error.
std::vector<uint8_t> assembleOrFail(const std::string& text);

} // namespace player::vgsl::test
