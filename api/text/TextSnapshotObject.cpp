#include "api/text/TextSnapshotObject.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/system/shared/ApiRoutines.h"
#include "player/display/TextSnapshotRecord.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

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
    std::vector<player::TextRunInfo> runs;
    if (!record_ || !clampRange(beginIndex, endIndex) || !record_->getTextRunInfo(beginIndex, endIndex, runs))
        return nullptr;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    auto* out = static_cast<ArrayClass*>(t->arrayClass())->newArray();
    for (const player::TextRunInfo& run : runs) {
        ClassClosure* objectClass = t->objectClass();
        ScriptObject* item = ScriptObject::create(objectClass->ivtable(), objectClass->prototype());
        auto set = [&](const char* name, Atom value) {
            item->setPropertyByName(c->internStaticLatin1(name)->atom(), value);
        };
        set("indexInRun", c->intToAtom(run.indexInRun));
        set("selected", run.selected ? trueAtom : falseAtom);
        set("font", c->internFromUTF8(run.font.data(), int32_t(run.font.size()))->atom());
        set("color", c->uintToAtom(run.color));
        set("height", c->doubleToAtom(run.height));
        set("matrix_a", c->doubleToAtom(run.a));
        set("matrix_b", c->doubleToAtom(run.b));
        set("matrix_c", c->doubleToAtom(run.c));
        set("matrix_d", c->doubleToAtom(run.d));
        set("matrix_tx", c->doubleToAtom(run.tx));
        set("matrix_ty", c->doubleToAtom(run.ty));
        if (run.hasCorners) {
            static const char* const kCorners[4][2] = {{"corner0x", "corner0y"},
                                                       {"corner1x", "corner1y"},
                                                       {"corner2x", "corner2y"},
                                                       {"corner3x", "corner3y"}};
            for (int i = 0; i < 4; ++i) {
                set(kCorners[i][0], c->doubleToAtom(run.corners[i][0]));
                set(kCorners[i][1], c->doubleToAtom(run.corners[i][1]));
            }
        }
        Atom value = item->atom();
        out->push(&value, 1);
    }
    return out;
}

} // namespace qvmplus
