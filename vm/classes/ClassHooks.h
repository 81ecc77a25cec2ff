// The hooks through which the execution runtime reaches the core classes:
// the Arrays of rest and `arguments` values, the function objects of
// closures, and the String natives of compiled code's String shortcuts.
#pragma once

namespace qvmplus {

// Installs every hook; installing again changes nothing. Called before
// compiled code runs in any Toplevel.
void installClassHooks();

} // namespace qvmplus
