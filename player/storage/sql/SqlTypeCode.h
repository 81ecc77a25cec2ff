// Declared-type codes of table columns: one character per column, computed
// from the column's declared type, that tells the SQL API how to convert a
// stored value when it reads it back.
#pragma once

#include <string_view>

namespace player::sql {

enum SqlTypeCode : char {
    kTypeText = 'a',
    kTypeNone = 'b',
    kTypeNumeric = 'c',
    kTypeInteger = 'd',
    kTypeReal = 'e',
    kTypeDate = 'f',
    kTypeBoolean = 'g',
    kTypeObject = 'h',
    kTypeByteArray = 'i',
    kTypeXml = 'A',
    kTypeXmlList = 'B',
};

// The code of a declared type name ('c' for an empty one), by the rolling
// window of its last four lower-cased characters.
SqlTypeCode typeCodeForDeclaredType(std::string_view declaredType);

} // namespace player::sql
