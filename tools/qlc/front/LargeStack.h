// Runs a pass of the compiler on a thread with a large stack. The parser and
// the passes after it walk the syntax tree recursively; the nesting the
// parser accepts is bounded (Parser::kMaxDepth), and this stack holds that
// depth with room to spare, in every build, sanitized ones included.
#pragma once

#include <cstddef>
#include <functional>

namespace qlc {

inline constexpr size_t kCompilerStackBytes = size_t(512) << 20;

// Calls `fn` on a thread whose stack is kCompilerStackBytes and waits for it;
// an exception that `fn` throws is rethrown here. When no such thread can be
// started, `fn` runs on the calling thread.
void runWithLargeStack(const std::function<void()>& fn);

} // namespace qlc
