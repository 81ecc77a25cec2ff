#include "api/system/shared/ApiRoutines.h"

#include <cstring>

#include "api/system/shared/BitmapArgument.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerConstants.h"
#include "player/core/PlayerQvmCore.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;
using qvmplus::Toplevel;

namespace {

constexpr int32_t kNoSecurityContextError = 2000;
constexpr int32_t kTooFewArgumentsError = 2001;
constexpr int32_t kIncorrectTypeError = 2005;
constexpr int32_t kNegativeArgumentError = 2027;

PlayerQvmCore* playerCoreOf(Toplevel* toplevel) {
    return static_cast<PlayerQvmCore*>(toplevel->core());
}

String* staticText(Toplevel* toplevel, const char* text) {
    return toplevel->core()->internStaticLatin1(text);
}

PlayerCodeContext* currentPlayerContext(Toplevel* toplevel) {
    auto* context = dynamic_cast<PlayerCodeContext*>(toplevel->core()->currentCodeContext());
    if (!context) toplevel->raiseOfClassIndex(Toplevel::kClassSecurityError, kNoSecurityContextError);
    return context;
}

[[noreturn]] void raiseNotAccepted(Toplevel* toplevel, const char* name) {
    toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, qvmplus::kParameterNotAcceptedValueError,
                                staticText(toplevel, name));
}

[[noreturn]] void raiseIncorrectType(Toplevel* toplevel, const char* type) {
    toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kIncorrectTypeError, staticText(toplevel, "0"),
                                staticText(toplevel, type));
}

// Constructs the library class of that name with Number arguments.
qvmplus::ScriptObject* constructGeometry(Toplevel* toplevel, const char* className, const double* values,
                                         int32_t count) {
    PlayerQvmCore* core = playerCoreOf(toplevel);
    qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
    if (!cls)
        toplevel->raiseOfClassIndex(Toplevel::kClassReferenceError, qvmplus::kVariableNotDefinedError,
                                    staticText(toplevel, className));
    Atom argv[9] = {qvmplus::nullObjectAtom};
    for (int32_t i = 0; i < count; i++) argv[i + 1] = core->doubleToAtom(values[i]);
    return qvmplus::QvmCore::atomToScriptObject(cls->construct(count, argv));
}

bool matchesWhole(String* text, const char* name) {
    const size_t length = std::strlen(name);
    return size_t(text->length()) == length && text->matchesLatin1(name, int32_t(length));
}

} // namespace

// ---- The caller

SecurityContext* currentSecurityContext(Toplevel* toplevel) {
    return currentPlayerContext(toplevel)->securityContext;
}

ScriptPlayer* currentScriptPlayer(Toplevel* toplevel) {
    return currentPlayerContext(toplevel)->player;
}

qvmplus::ScriptObject* refuseScriptInstance(qvmplus::ClassClosure* cls) {
    qvmplus::Traits* t = cls->itraits();
    cls->toplevel()->raiseArgumentError1(qvmplus::kCannotInstantiateClassError,
                                         t && t->name ? t->name.get() : nullptr);
}

void checkApplicationSandbox(Toplevel* toplevel) {
    constexpr int32_t kApplicationSandboxOnlyError = 3205;
    const uint32_t type = currentSecurityContext(toplevel)->sandboxType();
    if (type != kSandboxApplication && type != kSandboxRuntime)
        toplevel->raiseOfClassIndex(Toplevel::kClassSecurityError, kApplicationSandboxOnlyError);
}

std::string securityPrivilegeName(Toplevel* toplevel, const char* constant, const char* fallback) {
    auto* vm = dynamic_cast<PlayerQvmCore*>(toplevel->core());
    qvmplus::ClassClosure* privileges =
        vm ? vm->playerClass(toplevel, "vantel.system:SecurityPrivilege") : nullptr;
    if (!privileges) return fallback;
    const Atom value = toplevel->getPublicProperty(privileges->atom(), vm->internStaticLatin1(constant));
    if (!qvmplus::atomIsString(value) || qvmplus::atomIsNull(value)) return fallback;
    return qvmplus::UTF8StringCopy(vm->atomToString(value)).c_str();
}

void checkPrivilege(Toplevel* toplevel, const char* privilege) {
    auto* vm = dynamic_cast<PlayerQvmCore*>(toplevel->core());
    if (!vm) return;
    if (vm->apiHook()) return vm->checkApiAvailable(privilege);
    // Without the application runtime the player's own rule holds: the
    // privileges are the application's and the runtime's, and the refusal
    // is the runtime's, a SecurityError naming the privilege.
    auto* context = dynamic_cast<PlayerCodeContext*>(vm->currentCodeContext());
    const uint32_t sandbox =
        context && context->securityContext ? context->securityContext->sandboxType() : kSandboxRemote;
    if (sandbox == kSandboxApplication || sandbox == kSandboxRuntime) return;
    qvmplus::ClassClosure* errorClass = toplevel->builtinClasses()->classAt(Toplevel::kClassSecurityError);
    String* name = vm->stringFromUTF8(privilege, int32_t(std::strlen(privilege)));
    Atom argv[2] = {qvmplus::nullObjectAtom, name->atom()};
    vm->throwValue(errorClass->construct(1, argv));
}

// ---- Argument checks

void checkNullArgument(Toplevel* toplevel, const void* value, const char* name) {
    if (!value)
        toplevel->raiseOfClassIndex(Toplevel::kClassTypeError, qvmplus::kParameterMustBeNonNullError,
                                    staticText(toplevel, name));
}

void checkNullArgumentForObject(qvmplus::ScriptObject* self, const void* value, const char* name) {
    checkNullArgument(self->vtable()->toplevel(), value, name);
}

void checkNullArgumentForClass(qvmplus::ClassClosure* self, const void* value, const char* name) {
    checkNullArgument(self->vtable()->toplevel(), value, name);
}

void checkNonNegativeArgument(Toplevel* toplevel, int32_t value, const char* name) {
    if (value < 0)
        toplevel->raiseOfClassIndex(Toplevel::kClassRangeError, kNegativeArgumentError,
                                    staticText(toplevel, name), toplevel->core()->internIntText(value));
}

void checkArgumentCount(Toplevel* toplevel, int32_t given, int32_t expected) {
    if (given < expected)
        toplevel->raiseOfClassIndex(Toplevel::kClassArgumentError, kTooFewArgumentsError,
                                    toplevel->core()->internIntText(given),
                                    toplevel->core()->internIntText(expected));
}

String* stringOfAtom(Toplevel* toplevel, Atom value) {
    if (qvmplus::ScriptObject* o = qvmplus::QvmCore::atomToScriptObject(value)) {
        if (auto* xml = dynamic_cast<qvmplus::XMLObject*>(o)) return xml->toXMLString();
        if (auto* list = dynamic_cast<qvmplus::XMLListObject*>(o)) return list->toXMLString();
    }
    return toplevel->core()->atomToString(value);
}

// ---- Enumerations

int32_t lookupEnumValue(Toplevel* toplevel, const EnumName* table, const char* name, String* text) {
    checkNullArgument(toplevel, text, name);
    for (const EnumName* e = table; e->name; e++)
        if (matchesWhole(text, e->name)) return e->value;
    raiseNotAccepted(toplevel, name);
}

int32_t lookupEnumValueInterned(Toplevel* toplevel, const EnumConstant* table, const char* name,
                                String* text) {
    checkNullArgument(toplevel, text, name);
    PlayerQvmCore* core = playerCoreOf(toplevel);
    String* interned = core->internStringObject(text);
    for (const EnumConstant* e = table; e->constant != 0; e++)
        if (core->constant(e->constant) == interned) return e->value;
    raiseNotAccepted(toplevel, name);
}

String* enumValueToString(Toplevel* toplevel, const EnumName* table, const char* name, int32_t value) {
    for (const EnumName* e = table; e->name; e++)
        if (e->value == value)
            return toplevel->core()->stringFromUTF8(e->name, int32_t(std::strlen(e->name)));
    raiseNotAccepted(toplevel, name);
}

int32_t blendModeFromName(Toplevel* toplevel, String* text) {
    static constexpr EnumConstant kBlendModes[] = {
#define X(code, name, text) {playerConstant(text), code},
#include "player/render/soft/raster/BlendKinds.def"
#undef X
        {0, 0},
    };
    PlayerQvmCore* core = playerCoreOf(toplevel);
    String* interned = core->internStringObject(text);
    for (const EnumConstant* e = kBlendModes; e->constant != 0; e++)
        if (core->constant(e->constant) == interned) return e->value;
    raiseNotAccepted(toplevel, "blendMode");
}

// ---- New geometry values

qvmplus::ScriptObject* newRectangle(Toplevel* toplevel, int32_t x, int32_t y, int32_t width, int32_t height) {
    const double values[] = {double(x), double(y), double(width), double(height)};
    return constructGeometry(toplevel, "vantel.geom:Rectangle", values, 4);
}

qvmplus::ScriptObject* newRectangleFromBounds(Toplevel* toplevel, const DoubleBounds& b) {
    const double values[] = {b.left, b.top, b.right - b.left, b.bottom - b.top};
    return constructGeometry(toplevel, "vantel.geom:Rectangle", values, 4);
}

qvmplus::ScriptObject* newRectangleOf(Toplevel* toplevel, const double (&xywh)[4]) {
    return constructGeometry(toplevel, "vantel.geom:Rectangle", xywh, 4);
}

qvmplus::ScriptObject* newPoint(Toplevel* toplevel, const DoublePoint& p) {
    const double values[] = {p.x, p.y};
    return constructGeometry(toplevel, "vantel.geom:Point", values, 2);
}

qvmplus::ScriptObject* newMatrix(Toplevel* toplevel, const MATRIX& m) {
    const double values[] = {m.getA(), m.getB(), m.getC(), m.getD(), m.tx / 20.0, m.ty / 20.0};
    return constructGeometry(toplevel, "vantel.geom:Matrix", values, 6);
}

qvmplus::ScriptObject* newMatrix(Toplevel* toplevel, const DoubleMatrix& m) {
    const double values[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    return constructGeometry(toplevel, "vantel.geom:Matrix", values, 6);
}

qvmplus::ScriptObject* newColorTransform(Toplevel* toplevel, const ColorTransform& t) {
    const double values[] = {t.rMul / 256.0, t.gMul / 256.0, t.bMul / 256.0, t.aMul / 256.0,
                             double(t.rAdd), double(t.gAdd), double(t.bAdd), double(t.aAdd)};
    return constructGeometry(toplevel, "vantel.geom:ColorTransform", values, 8);
}

// ---- Other arguments

BitmapDataCore* bitmapDataArgument(Toplevel* toplevel, Atom value) {
    auto* argument = dynamic_cast<BitmapArgument*>(qvmplus::QvmCore::atomToScriptObject(value));
    if (argument)
        if (qvmplus::ScriptObject* data = argument->bitmapDataOfBitmap())
            argument = dynamic_cast<BitmapArgument*>(data);
    BitmapDataCore* store = argument ? argument->bitmapDataStore() : nullptr;
    if (!store || !store->hasPixels()) raiseIncorrectType(toplevel, "BitmapData");
    return store;
}

qvmplus::ScriptObject* asArray(Toplevel*, Atom value) {
    qvmplus::ScriptObject* o = qvmplus::QvmCore::atomToScriptObject(value);
    return o ? o->asArrayObject() : nullptr;
}

void numberArrayToFloats(Toplevel* toplevel, Atom value, float* out, int32_t count) {
    qvmplus::ScriptObject* array = asArray(toplevel, value);
    if (!array) raiseIncorrectType(toplevel, "Array");
    const uint32_t length = array->getLength();
    for (int32_t i = 0; i < count; i++)
        out[i] = uint32_t(i) < length
                     ? float(toplevel->core()->atomToNumber(qvmplus::ArrayObject::getIntProperty(array, i)))
                     : 0.0f;
}

} // namespace player
