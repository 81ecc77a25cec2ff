#include "api/text/TextSnapshotObject.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/TextSnapshotRecord.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContextScope.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The run descriptions as a legacy Array of legacy Objects, one a
// character, in the legacy encoding (strict arrays); false when it cannot
// be written.
bool encodeRunInfo(player::CorePlayer& p, const std::vector<player::TextRunInfo>& runs,
                   std::vector<uint8_t>& out) {
    HXgc::GC* gc = p.legacyCollector();
    player::ScriptPlayer* root = p.rootPlayer();
    const int32_t version = root ? root->contentVersion() : 0;
    player::RCScriptAtom list;
    player::ScriptAtom::setNewArray(list.slot(), &p.legacy());
    player::ScriptObject* array = list.get().unboxed().asObject();
    if (!array) return false;
    int32_t index = 0;
    for (const player::TextRunInfo& run : runs) {
        player::RCScriptAtom item;
        player::ScriptAtom::setNewObject(item.slot(), &p.legacy());
        player::ScriptObject* o = item.get().unboxed().asObject();
        if (!o) return false;
        auto number = [&](const char* name, double v) {
            o->setVariableByName(name, player::ScriptAtom::fromNumber(v, gc));
        };
        number("indexInRun", run.indexInRun);
        o->setVariableByName("selected", player::ScriptAtom::fromBool(run.selected));
        player::RCScriptAtom font;
        player::makeStringAtom(font.slot(), &p.legacy(), run.font.c_str(), version);
        o->setVariableByName("font", font.get());
        number("color", double(run.color));
        number("height", run.height);
        number("matrix_a", run.a);
        number("matrix_b", run.b);
        number("matrix_c", run.c);
        number("matrix_d", run.d);
        number("matrix_tx", run.tx);
        number("matrix_ty", run.ty);
        if (run.hasCorners) {
            static const char* const kCorners[4][2] = {{"corner0x", "corner0y"},
                                                       {"corner1x", "corner1y"},
                                                       {"corner2x", "corner2y"},
                                                       {"corner3x", "corner3y"}};
            for (int i = 0; i < 4; ++i) {
                number(kCorners[i][0], run.corners[i][0]);
                number(kCorners[i][1], run.corners[i][1]);
            }
        }
        array->setElement(index++, item.get());
    }
    player::Qmf0Stream writer(&p.legacy(), 1);
    player::ScriptAtom value = list.get();
    if (!writer.writeValue(&value, true) || writer.overflow()) return false;
    out.assign(writer.data(), writer.data() + writer.size());
    return true;
}

} // namespace

ScriptObject* TextSnapshotObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TextSnapshotObject)))
        TextSnapshotObject(cls->ivtable(), cls->prototype());
}

TextSnapshotObject::~TextSnapshotObject() {
    if (record_) record_->release();
    record_ = nullptr;
}

bool TextSnapshotObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) record_.trace(gc);
    return more;
}

void TextSnapshotObject::bindRecord(player::TextSnapshotRecord* record) {
    if (record_ && record_.get() != record) record_->release();
    record_ = record;
}

String* TextSnapshotObject::textOf(const std::u16string& text) {
    return core()->internFromUTF16(text.data(), int32_t(text.size()));
}

int32_t TextSnapshotObject::get_charCount() {
    return record_ ? record_->charCount() : 0;
}

int32_t TextSnapshotObject::findText(int32_t beginIndex, String* textToFind, bool caseSensitive) {
    player::checkNullArgument(toplevel(), textToFind, "textToFind");
    const int32_t count = get_charCount();
    if (!record_ || textToFind->length() == 0 || count == 0 || beginIndex < 0 || beginIndex >= count)
        return -1;
    UTF16StringCopy units(textToFind);
    return record_->findText(beginIndex, std::u16string(units.units, size_t(units.length)), caseSensitive);
}

bool TextSnapshotObject::getSelected(int32_t beginIndex, int32_t endIndex) {
    return record_ && record_->getSelected(beginIndex, endIndex - 1);
}

void TextSnapshotObject::setSelected(int32_t beginIndex, int32_t endIndex, bool select) {
    if (record_) record_->setSelected(beginIndex, endIndex - 1, select);
}

String* TextSnapshotObject::getSelectedText(bool includeLineEndings) {
    return textOf(record_ ? record_->getSelectedText(includeLineEndings) : std::u16string());
}

bool TextSnapshotObject::clampRange(int32_t& begin, int32_t& end) {
    const int32_t count = get_charCount();
    if (count <= 0) return false;
    end = std::max(end, begin);
    begin = std::clamp(begin, 0, count - 1);
    end = std::clamp(end, 0, count - 1);
    return true;
}

String* TextSnapshotObject::getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings) {
    if (!record_ || !clampRange(beginIndex, endIndex)) return textOf(std::u16string());
    return textOf(record_->getText(beginIndex, endIndex, includeLineEndings));
}

double TextSnapshotObject::hitTestTextNearPos(double x, double y, double maxDistance) {
    if (!record_) return -1;
    const double farthest = kMaxDistanceTwips / 20.0;
    return record_->hitTestTextNearPos(x, y, std::min(maxDistance, farthest));
}

void TextSnapshotObject::setSelectColor(uint32_t hexColor) {
    if (record_) record_->setSelectColor(0xFF000000u | (hexColor & 0xFFFFFFu));
}

ArrayObject* TextSnapshotObject::getTextRunInfo(int32_t beginIndex, int32_t endIndex) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel()->core());
    player::CorePlayer* p = core->player();
    if (!p || !record_ || !clampRange(beginIndex, endIndex)) return nullptr;
    // The runs and the legacy values that describe them are made as the
    // calling content's own.
    player::SecurityContextScope scope(player::securityOf(p), player::currentSecurityContext(toplevel()));
    std::vector<player::TextRunInfo> runs;
    if (!record_->getTextRunInfo(beginIndex, endIndex, runs)) return nullptr;
    // The legacy array the record's runs describe, as the legacy machine
    // builds it, then written in the legacy encoding and read back into
    // the current machine's objects.
    std::vector<uint8_t> bytes;
    if (!encodeRunInfo(*p, runs, bytes)) return nullptr;
    player::Qmf0Stream reader(bytes.data(), int32_t(bytes.size()), &p->legacy(), 1);
    player::RCScriptAtom value;
    if (!reader.readValue(value.slot(), true)) return nullptr;
    const Atom result = player::convertFromLegacyAtom(toplevel(), value.get());
    return dynamic_cast<ArrayObject*>(QvmCore::atomToScriptObject(result));
}

} // namespace qvmplus
