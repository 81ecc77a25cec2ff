// The native half of vantel.text:TextSnapshot: one snapshot record of the
// display list, bound when a container's textSnapshot is made and released
// when the object is destroyed. Ranges are given with exclusive ends and
// passed to the record inclusive.
#pragma once

#include <cstdint>

#include "api/display/TextSnapshotBinding.h"
#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class TextSnapshotRecord;
}

namespace qvmplus {

class ArrayObject;
class String;

class TextSnapshotObject : public ScriptObject, public TextSnapshotBinding {
public:
    // hitTestTextNearPos's farthest distance, in twips.
    static constexpr double kMaxDistanceTwips = 32767;

    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    ~TextSnapshotObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    void bindRecord(player::TextSnapshotRecord* record) override;

    // ---- Natives
    int32_t get_charCount();
    int32_t findText(int32_t beginIndex, String* textToFind, bool caseSensitive);
    bool getSelected(int32_t beginIndex, int32_t endIndex);
    String* getSelectedText(bool includeLineEndings);
    String* getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings);
    ArrayObject* getTextRunInfo(int32_t beginIndex, int32_t endIndex);
    double hitTestTextNearPos(double x, double y, double maxDistance);
    void setSelectColor(uint32_t hexColor);
    void setSelected(int32_t beginIndex, int32_t endIndex, bool select);

private:
    // The clamped inclusive range of getText and getTextRunInfo; false
    // when the snapshot has no characters.
    bool clampRange(int32_t& begin, int32_t& end);
    String* textOf(const std::u16string& text);

    HXgc::GCMember<player::TextSnapshotRecord> record_;
};

class TextSnapshotClass : public ClassClosure {
public:
    explicit TextSnapshotClass(VTable* cvtable) : ClassClosure(cvtable, TextSnapshotObject::createFor) {}
};

} // namespace qvmplus
