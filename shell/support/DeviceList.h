// The device lists of the information list ("iPad2 iPhone3,1"): items
// separated by blanks, empty items dropped; an item holding a comma names
// one hardware model exactly, any other item every model it begins.
#pragma once

#include <string_view>

namespace ctshell {

// Whether any item of the list matches the hardware model identifier.
bool deviceListMatches(std::string_view list, std::string_view machine);

} // namespace ctshell
