// The hooks through which the execution runtime reaches the core classes:
// the function objects of closures, the String natives of compiled code's
// String shortcuts and the object encoding of streams. (The Arrays of rest
// and `arguments` values and the dense runs of rest words come from the
// Array class, which installs them when it is made.)
#pragma once

namespace qvmplus {

// Installs every hook; installing again changes nothing. Called before
// compiled code runs in any Toplevel.
void installClassHooks();

} // namespace qvmplus
