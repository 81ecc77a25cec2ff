// The legacy natives over the player itself: the stage, the input method,
// the view query and redraw regions; the mouse, keys, selection and focus,
// and the privileged clipboard, URL-policy and asset-cache natives. Each
// fills its rows before the first player (the same handler again is
// accepted later).
#pragma once

namespace player {

class CorePlayer;
class LegacyPlayer;
class ScriptObject;
class ScriptThread;
class SecurityCheckRequest;
struct LegacyNativeCall;
class SObject;
namespace richtext {
struct TextFormatRecord;
}

// Class ids 666 (Stage), 13 (IME), 1999 (view query), 1021 (redraw regions).
bool legacyStageNativesRegistered();
// Class ids 5 (Mouse), 600 (Selection), 800 (Key), 1066, 2198 and 2401.
bool legacyInputNativesRegistered();
// Class id 110, the legacy TextFormat.
bool legacyTextFormatNativesRegistered();

// Class id 113, the legacy StyleSheet's constructor and parsers.
bool legacyStyleSheetNativesRegistered();
// Class ids 300 (XML tokens), 301 (variable loader), 15 (URL access check).
bool legacyLoadNativesRegistered();
// A variable load's policy check answered: allowed, the request is queued;
// refused, its receiving object hears "onData" with undefined.
void completeLegacyVarsRequest(SecurityCheckRequest* check, int result);

// Class ids 900 (the movie clip) and 901 (its drawing natives).
bool legacyMovieClipNativesRegistered();
bool legacyDrawingNativesRegistered();
// The movie clip's attach audio (index 8), served by the stream layer, which
// knows the net streams and microphones that may play through a timeline; it
// fills this in at start-up. Without it the call does nothing.
using LegacyClipAudioHandler = void (*)(CorePlayer& player, LegacyNativeCall& call, ScriptThread& timeline);
bool setLegacyClipAudioHandler(LegacyClipAudioHandler handler);
// A new clip under timeline's node: attach places the library symbol the
// call's arguments name (id, name, depth, init object), otherwise the
// file's empty sprite (name, depth). The result is the new clip's handle
// for code that may see it.
void attachOrCreateClip(CorePlayer& player, LegacyNativeCall& call, ScriptThread* timeline, bool attach);
// A clip placed by the player under parent at depth, named name: the
// library symbol exportName of parent's file (only buttons, sprites and
// movie roots, a placeholder followed to what it stands for), or the
// file's empty sprite when exportName is empty. Null when neither can be
// had.
SObject* placeLegacyClip(CorePlayer& player, SObject* parent, const std::string& exportName, int32_t depth,
                         ScriptAtom name);

// Class id 104, the legacy TextField.
bool legacyTextFieldNativesRegistered();
bool legacyButtonNativesRegistered();
// Makes object the Button or Video of a legacy button or video node: its
// kind, the native properties on its prototype (once) and the node.
void makeLegacyDisplayNodeObject(ScriptObject* object, SObject* node, LegacyPlayer& player);
// A Video made by script (no node yet).
void makeLegacyVideoObject(ScriptObject* object);
// The node of a Button (kind 3) or Video (17) object, while it lives.
SObject* legacyDisplayNodeOf(ScriptObject* object, uint8_t kind);
// Makes object a TextField: the property list on its prototype (once), its
// kind and listeners, and (given one) the text-field node it stands for.
void makeLegacyTextFieldObject(ScriptObject* object, SObject* node, LegacyPlayer& player);
// Every field of the stage that holds sheet takes its styles again and is
// redrawn, the children of a node before it.
void refreshLegacyStyleSheetUsers(CorePlayer& player, ScriptObject* sheet);

// Makes object a TextFormat: its kind, the property list on its prototype
// (once) and its own "getTextExtent".
void makeTextFormatObject(ScriptObject* object, LegacyPlayer& player);
// The record of a TextFormat object; null for any other object.
richtext::TextFormatRecord* legacyTextFormatRecord(ScriptObject* object);
// A new record with every property unset for a TextFormat object that has
// none (null when it has one or is no TextFormat).
richtext::TextFormatRecord* adoptTextFormatRecord(ScriptObject* object);

} // namespace player
