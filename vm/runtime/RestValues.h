// The rest parameter of a native method.
//
// A native with a rest parameter takes the rest triple: the values after its
// declared parameters, their count, and an Array of them. Callers pass the
// Array only when they already have one; the native's thunk makes it when
// the C++ half takes it as an object and none was passed. A C++ half that
// reads the values through the pointer and count alone takes the Array's
// place as an UnreadRestArray, and no Array is made for its calls.
#pragma once

namespace qvmplus {

struct UnreadRestArray {};

} // namespace qvmplus
