// The native half of vantel.display:Bitmap: the display object that shows a
// BitmapData. Its display node is a bitmap node (SObjectBitmapNode) whose
// fill reference keeps the pixel store, the pixel-snapping mode and the
// smoothing flag; it keeps the BitmapData last given to it. Without a
// player to make a node, a DetachedBitmapNode keeps the same state.
#pragma once

#include <cstdint>
#include <memory>

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapNode.h"
#include "api/display/DisplayObject.h"
#include "api/system/shared/BitmapArgument.h"
#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class BitmapObject : public DisplayObject, public player::BitmapArgument {
public:
    static constexpr int32_t kNotBitmapCharacterError = 2079;

    BitmapObject(VTable* ivtable, ScriptObject* prototype) : DisplayObject(ivtable, prototype) {}
    ~BitmapObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // What shows the bitmap: the adapter over the display node, the
    // detached stand-in without one; null until the constructor has run.
    player::BitmapNode* bitmapNode();

    // ---- player::BitmapArgument
    ScriptObject* bitmapDataOfBitmap() override { return bitmapData_.get(); }
    player::BitmapDataCore* bitmapDataStore() override { return nullptr; }

    // ---- Natives
    void ctor(BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing);
    BitmapDataObject* get_bitmapData() { return bitmapData_.get(); }
    void set_bitmapData(BitmapDataObject* value);
    String* get_pixelSnapping();
    void set_pixelSnapping(String* value);
    bool get_smoothing();
    void set_smoothing(bool value);

private:
    // A Bitmap subclass bound to a bitmap symbol shows that symbol's image.
    void takeLinkedSymbol();

    HXgc::GCRCMember<BitmapDataObject> bitmapData_;
    player::SObjectBitmapNode nodeAdapter_;
    std::unique_ptr<player::DetachedBitmapNode> detached_;
    bool constructed_ = false;
};

class BitmapClass : public ClassClosure {
public:
    explicit BitmapClass(VTable* cvtable) : ClassClosure(cvtable, BitmapObject::createFor) {}
};

} // namespace qvmplus
