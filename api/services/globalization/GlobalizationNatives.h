// What the natives of the globalization classes share: the status as the
// player core's constant string, a locale record's name as a script string,
// the listing behind getAvailableLocaleIDNames and the UTF-8 text of a
// script string.
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/Atom.h"

namespace qvmplus {
class ClassClosure;
class ScriptObject;
class String;
class Toplevel;
} // namespace qvmplus

namespace globalization {

struct LocaleRecord;
struct ServiceLocales;

// The text of lastOperationStatus.
qvmplus::String* statusString(qvmplus::Toplevel* toplevel, int32_t status);
// The name of a copy of the record (null for no record), status from the
// copy.
qvmplus::String* recordNameString(qvmplus::Toplevel* toplevel, const LocaleRecord* record);
// The actual (which 0) or requested (2) name of a service's pair.
qvmplus::String* serviceLocaleName(qvmplus::Toplevel* toplevel, const ServiceLocales* pair, int32_t which);
// A new Vector of the names of every locale a service of the keyword opens
// as itself; IllegalOperationError 1067 with classText when the listing
// fails, 1000 when a name cannot be made.
qvmplus::ScriptObject* availableLocaleIDNames(qvmplus::Toplevel* toplevel, const char* keyword,
                                              const char* classText);
// A new Vector of strings.
qvmplus::ScriptObject* newStringVector(qvmplus::Toplevel* toplevel, uint32_t length);
std::string utf8Of(qvmplus::String* s);

} // namespace globalization
