// The legacy TextSnapshot object (class id 1067): a legacy object holding
// the native snapshot of a clip's static text, with the character queries
// by method index. Each method takes exactly its argument counts; anything
// else leaves the result undefined.
#include <string>
#include <vector>

#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyColorNatives.h"
#include "player/display/SObject.h"
#include "player/display/TextSnapshotRecord.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"

namespace player {

namespace {

constexpr uint32_t kLegacyTextSnapshotClass = 1067;
constexpr uint8_t kTextSnapshotKind = 26;

void releaseTextSnapshot(ScriptObject*, uintptr_t data) {
    if (auto* record = reinterpret_cast<TextSnapshotRecord*>(data)) record->release();
}

std::u16string utf16Of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        uint32_t cp = c, extra = 0;
        if (c >= 0xF0)
            cp = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            cp = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            cp = c & 0x1F, extra = 1;
        ++i;
        for (; extra > 0 && i < utf8.size(); --extra, ++i) cp = cp << 6 | (uint8_t(utf8[i]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

void textResult(LegacyPlayer& player, LegacyNativeCall& call, const std::u16string& text) {
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            utf8 += char(cp);
        } else if (cp < 0x800) {
            utf8 += char(0xC0 | (cp >> 6));
            utf8 += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            utf8 += char(0xE0 | (cp >> 12));
            utf8 += char(0x80 | ((cp >> 6) & 0x3F));
            utf8 += char(0x80 | (cp & 0x3F));
        } else {
            utf8 += char(0xF0 | (cp >> 18));
            utf8 += char(0x80 | ((cp >> 12) & 0x3F));
            utf8 += char(0x80 | ((cp >> 6) & 0x3F));
            utf8 += char(0x80 | (cp & 0x3F));
        }
    }
    makeStringAtom(&call.result, &player, utf8.c_str(), player.rootContentVersion());
}

// The runs as a legacy Array of legacy objects.
void runsResult(LegacyPlayer& player, LegacyNativeCall& call, const std::vector<TextRunInfo>& runs) {
    RCScriptAtom list;
    ScriptAtom::setNewArray(list.slot(), &player);
    ScriptObject* array = list.get().unboxed().asObject();
    if (!array) return;
    int32_t index = 0;
    for (const TextRunInfo& run : runs) {
        RCScriptAtom item;
        ScriptAtom::setNewObject(item.slot(), &player);
        ScriptObject* o = item.get().unboxed().asObject();
        if (!o) return;
        const std::pair<const char*, double> numbers[] = {{"indexInRun", run.indexInRun},
                                                          {"color", double(run.color)},
                                                          {"height", run.height},
                                                          {"matrix_a", run.a},
                                                          {"matrix_b", run.b},
                                                          {"matrix_c", run.c},
                                                          {"matrix_d", run.d},
                                                          {"matrix_tx", run.tx},
                                                          {"matrix_ty", run.ty}};
        for (const auto& [name, value] : numbers) o->setNumberVariable(name, value);
        o->setVariableByName("selected", ScriptAtom::fromBool(run.selected));
        o->setStringVariable("font", run.font.c_str());
        if (run.hasCorners) {
            static const char* const kCorners[4][2] = {{"corner0x", "corner0y"},
                                                       {"corner1x", "corner1y"},
                                                       {"corner2x", "corner2y"},
                                                       {"corner3x", "corner3y"}};
            for (int i = 0; i < 4; ++i) {
                o->setNumberVariable(kCorners[i][0], run.corners[i][0]);
                o->setNumberVariable(kCorners[i][1], run.corners[i][1]);
            }
        }
        array->setElement(index++, item.get());
    }
    ScriptAtom::assignCounted(&call.result, list.get());
}

void construct(CorePlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!call.construct || !self || !call.caller || call.argumentCount != 1) return;
    SObject* clip = ScriptAtom::toDisplayNode(call.argument(0), &player.legacy());
    if (!clip || !call.argument(0).unboxed().asHandle()) return;
    // Paths are kept from the calling timeline's root down.
    SObject* base = call.caller->node();
    while (base && base->parent && base->parent->timeline) base = base->parent;
    TextSnapshotRecord* record = TextSnapshotRecord::create(clip, true, base);
    if (!record) return;
    self->setNativeDataManaged(record);
    self->setNativeFinalizer(releaseTextSnapshot);
    self->setKind(kTextSnapshotKind);
}

void legacyTextSnapshotNatives(LegacyPlayer& legacy, LegacyNativeCall& call) {
    auto* player = PlayerLegacy::playerOf(&legacy);
    if (!player) return;
    if (call.nativeData == 0) return construct(*player, call);
    ScriptObject* self = player->legacy().atomToObject(call.thisAtom);
    if (!self || self->kind() != kTextSnapshotKind) return;
    auto* record = reinterpret_cast<TextSnapshotRecord*>(self->nativeData());
    if (!record) return;
    const int32_t n = call.argumentCount;
    const auto integer = [&](int32_t i) { return player->legacy().atomToInt32(call.argument(i)); };
    const auto boolean = [&](int32_t i) { return player->legacy().atomToBoolean(call.argument(i)); };
    const auto number = [&](int32_t i) { return player->legacy().atomToNumber(call.argument(i), false); };
    switch (call.nativeData) {
    case 1:
        if (n == 0) makeNumberAtom(&call.result, record->charCount(), &player->legacy());
        return;
    case 2:
        if (n == 3) record->setSelected(integer(0), integer(1) - 1, boolean(2));
        return;
    case 3:
        if (n == 2) call.result = ScriptAtom::fromBool(record->getSelected(integer(0), integer(1) - 1));
        return;
    case 4:
        if (n == 2 || n == 3)
            textResult(player->legacy(), call,
                       record->getText(integer(0), integer(1) - 1, n == 3 && boolean(2)));
        return;
    case 5:
        if (n <= 1) textResult(player->legacy(), call, record->getSelectedText(n == 1 && boolean(0)));
        return;
    case 6:
        if (n == 2 || n == 3)
            makeNumberAtom(&call.result,
                           record->hitTestTextNearPos(number(0), number(1), n == 3 ? number(2) : 0),
                           &player->legacy());
        return;
    case 7:
        if (n == 3)
            makeNumberAtom(&call.result,
                           record->findText(integer(0),
                                            utf16Of(player->legacy().atomToText(call.argument(1))),
                                            boolean(2)),
                           &player->legacy());
        return;
    case 8:
        if (n == 1) record->setSelectColor(0xFF000000u | (uint32_t(integer(0)) & 0x00FFFFFFu));
        return;
    case 9:
        if (n == 2) {
            std::vector<TextRunInfo> runs;
            if (record->getTextRunInfo(integer(0), integer(1), runs))
                runsResult(player->legacy(), call, runs);
            else
                call.result = ScriptAtom::null();
        }
        return;
    default:
        return;
    }
}

} // namespace

bool legacyTextSnapshotNativesRegistered() {
    return registerLegacyNativeHandler(kLegacyTextSnapshotClass, legacyTextSnapshotNatives);
}

} // namespace player
