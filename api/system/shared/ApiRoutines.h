// What every native of the script API asks: who is calling (the content
// file and its security context), whether an argument is null, negative,
// missing or outside an enumeration, and how a geometry value goes back to
// script as a new object of the player library. Free functions over the
// caller's toplevel; failures are script errors raised by number, and the
// routine does not return.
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

namespace player {

class BitmapDataCore;
class ScriptPlayer;
class SecurityContext;
struct ColorTransform;
struct MATRIX;

// ---- The caller

// Error 2000 when no script frame is on the stack.
SecurityContext* currentSecurityContext(qvmplus::Toplevel* toplevel);
ScriptPlayer* currentScriptPlayer(qvmplus::Toplevel* toplevel);
// SecurityError 3205 unless the running code is in the application or
// runtime sandbox (the classes only installed applications may use).
void checkApplicationSandbox(qvmplus::Toplevel* toplevel);

// The name the library's SecurityPrivilege class gives under constant
// (fallback without the class or the constant).
std::string securityPrivilegeName(qvmplus::Toplevel* toplevel, const char* constant, const char* fallback);
// The core's privilege check: unless the running code's security domain
// holds the privilege, its refusal (a SecurityError) is thrown.
void checkPrivilege(qvmplus::Toplevel* toplevel, const char* privilege);

// The instance creation of a class script cannot make: ArgumentError 2012
// naming the class as script code writes it.
qvmplus::ScriptObject* refuseScriptInstance(qvmplus::ClassClosure* cls);

// ---- Argument checks

// TypeError 2007 naming the parameter.
void checkNullArgument(qvmplus::Toplevel* toplevel, const void* value, const char* name);
// The same, with the toplevel of the object's or the class's vtable.
void checkNullArgumentForObject(qvmplus::ScriptObject* self, const void* value, const char* name);
void checkNullArgumentForClass(qvmplus::ClassClosure* self, const void* value, const char* name);
// RangeError 2027 with the name and the value's text.
void checkNonNegativeArgument(qvmplus::Toplevel* toplevel, int32_t value, const char* name);
// ArgumentError 2001 with both counts when fewer were given than expected.
void checkArgumentCount(qvmplus::Toplevel* toplevel, int32_t given, int32_t expected);

// XML and XMLList as their XML text, anything else as its string conversion.
qvmplus::String* stringOfAtom(qvmplus::Toplevel* toplevel, qvmplus::Atom value);

// ---- Enumerations

// A name table, ended by an entry whose name is null.
struct EnumName {
    const char* name;
    int32_t value;
};
// A table of the player's constant strings by number, ended by number 0.
struct EnumConstant {
    int32_t constant;
    int32_t value;
};

// Null: 2007; no entry of exactly that text (case counts): 2008.
int32_t lookupEnumValue(qvmplus::Toplevel* toplevel, const EnumName* table, const char* name,
                        qvmplus::String* text);
// The same by identity of the interned text with the constant strings.
int32_t lookupEnumValueInterned(qvmplus::Toplevel* toplevel, const EnumConstant* table, const char* name,
                                qvmplus::String* text);
// The name of the first entry of that value; none: 2008.
qvmplus::String* enumValueToString(qvmplus::Toplevel* toplevel, const EnumName* table, const char* name,
                                   int32_t value);
// The blend-mode code 0 to 15 of a name (the caller has rejected null);
// 2008 naming blendMode for any other text.
int32_t blendModeFromName(qvmplus::Toplevel* toplevel, qvmplus::String* text);

// ---- New geometry values, made through the script constructors

struct DoubleBounds {
    double left, top, right, bottom;
};
struct DoublePoint {
    double x, y;
};
struct DoubleMatrix {
    double a, b, c, d, tx, ty;
};

qvmplus::ScriptObject* newRectangle(qvmplus::Toplevel* toplevel, int32_t x, int32_t y, int32_t width,
                                    int32_t height);
qvmplus::ScriptObject* newRectangleFromBounds(qvmplus::Toplevel* toplevel, const DoubleBounds& bounds);
// x, y, width and height as they are.
qvmplus::ScriptObject* newRectangleOf(qvmplus::Toplevel* toplevel, const double (&xywh)[4]);
qvmplus::ScriptObject* newPoint(qvmplus::Toplevel* toplevel, const DoublePoint& point);
// The translation in pixels: the core's twips / 20.
qvmplus::ScriptObject* newMatrix(qvmplus::Toplevel* toplevel, const MATRIX& matrix);
// The elements as they are (the translation in pixels).
qvmplus::ScriptObject* newMatrix(qvmplus::Toplevel* toplevel, const DoubleMatrix& matrix);
// Multipliers from 8.8 fixed point, offsets as they are.
qvmplus::ScriptObject* newColorTransform(qvmplus::Toplevel* toplevel, const ColorTransform& transform);

// ---- Other arguments

// The pixel store of a BitmapData argument, or of a Bitmap's bitmap data;
// ArgumentError 2005 ("0", "BitmapData") for any other value and for a
// store without pixels (disposed or empty).
BitmapDataCore* bitmapDataArgument(qvmplus::Toplevel* toplevel, qvmplus::Atom value);
// The Array of the value, null for anything else.
qvmplus::ScriptObject* asArray(qvmplus::Toplevel* toplevel, qvmplus::Atom value);
// count floats from an Array's elements as Numbers, 0 past its length;
// ArgumentError 2005 ("0", "Array") for any other value.
void numberArrayToFloats(qvmplus::Toplevel* toplevel, qvmplus::Atom value, float* out, int32_t count);

} // namespace player
