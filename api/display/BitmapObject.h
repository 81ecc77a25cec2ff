// The native half of vantel.display:Bitmap: the script object that shows a
// BitmapData through a display node (BitmapNode). It keeps the BitmapData
// last given to it; the node keeps the pixel store, the pixel-snapping
// mode and the smoothing flag.
#pragma once

#include <cstdint>
#include <memory>

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapNode.h"
#include "api/system/shared/BitmapArgument.h"
#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class String;

// MERGE: derives from DisplayObjectObject once display objects exist; its
// display node then implements BitmapNode, and a node left by the timeline
// for a placed bitmap character is taken up at construction.
class BitmapObject : public ScriptObject, public player::BitmapArgument {
public:
    static constexpr int32_t kNotBitmapCharacterError = 2079;

    BitmapObject(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
    ~BitmapObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The node showing the bitmap; null until the constructor has run.
    player::BitmapNode* node() const { return node_.get(); }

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
    std::unique_ptr<player::BitmapNode> node_;
    bool constructed_ = false;
};

class BitmapClass : public ClassClosure {
public:
    explicit BitmapClass(VTable* cvtable) : ClassClosure(cvtable, BitmapObject::createFor) {}
};

} // namespace qvmplus
