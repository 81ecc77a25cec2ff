// The legacy native classes: one handler per class id, a switch on the
// method index, in a fixed table of 68 rows. Rows whose handlers live in
// higher floors are filled at start-up, before any player exists, by their
// owners' registration calls; the table is read-only once a player exists.
// Function objects made from a (class id, method index) pair hold their
// row's entry, which checks the receiver's kind before the handler runs.
#pragma once

#include <cstdint>

#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class LegacyPlayer;
class ScriptObject;
struct LegacyNativeCall;

using LegacyNativeHandler = NativeBlock::NativeFunction;

constexpr int32_t kLegacyNativeRowCount = 68;

struct LegacyNativeRow {
    uint32_t classId;
    const char* name;
    // The kind bytes of the class's instances (first and last), -1 for
    // none; the constructor method indexes, -1 for none.
    int16_t firstKind;
    int16_t lastKind;
    int32_t constructors[2];
    // The instances carry native data the handler reads.
    bool nativeData;
};

const LegacyNativeRow& legacyNativeRow(int32_t row);
// The first row of a class id, or -1 (a scan of the table).
int32_t findLegacyNativeRow(uint32_t classId);
// The handler of a row (null while the row is empty).
LegacyNativeHandler legacyNativeHandler(int32_t row);
// The routine a function object of a row holds.
LegacyNativeHandler legacyNativeEntry(int32_t row);
// Fills the row of a class id; false for a class id without a row, or once
// a player exists (the same handler again is accepted).
bool registerLegacyNativeHandler(uint32_t classId, LegacyNativeHandler handler);
// Makes the table read-only (the first player does).
void freezeLegacyNativeTable();

// A new native function object for (class id, method index) into result,
// with a prototype object for construct; result is unchanged for a class id
// without a row.
void makeLegacyNative(LegacyPlayer& player, uint32_t classId, uint32_t index, bool construct,
                      ScriptAtom* result);
// "QLnative" (native data 0) and "QLconstructor" (native data 1): two
// arguments, class id and method index.
void legacyNativeCreator(LegacyPlayer& player, LegacyNativeCall& call);

// Defines on a new global object what the table gives it: "QLnative" and
// "QLconstructor", and "Object" and "Function", each its own constructor
// function of (101, 9).
void installLegacyCoreGlobals(LegacyPlayer& player, ScriptObject* global);

// The handlers kept in this floor.
void legacyObjectNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyNumberNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyBooleanNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacySetPropFlagsNative(LegacyPlayer& player, LegacyNativeCall& call);
void legacyCallContextNative(LegacyPlayer& player, LegacyNativeCall& call);
void legacyConversionNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyInstallNativesNative(LegacyPlayer& player, LegacyNativeCall& call);
void legacyUpdateAfterEventNative(LegacyPlayer& player, LegacyNativeCall& call);
void legacyGlobalTextNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyStringCaseNatives(LegacyPlayer& player, LegacyNativeCall& call);
void legacyMathNatives(LegacyPlayer& player, LegacyNativeCall& call);

} // namespace player
