#include "api/display/BitmapObject.h"

#include "api/display/SpriteObject.h"
#include "api/system/SymbolLookup.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

const player::EnumName kPixelSnappingNames[] = {
    {"never", player::BitmapNode::kSnapNever},
    {"always", player::BitmapNode::kSnapAlways},
    {"auto", player::BitmapNode::kSnapAuto},
    {nullptr, 0},
};

} // namespace

ScriptObject* BitmapObject::createFor(ClassClosure* cls) {
    // Made outside any content (no player, or no content's code running):
    // the object keeps its state on a detached node.
    auto* c = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    auto* context = c ? dynamic_cast<player::PlayerCodeContext*>(c->currentCodeContext()) : nullptr;
    const bool inContent = c && c->player() && context && context->securityContext;
    BitmapObject* bitmap = makeDisplayObject<BitmapObject>(cls, !inContent);
    if (!inContent && !bitmap->node()) return bitmap;
    if (!bitmap->node())
        bitmap->createOwnNode(player::kScriptBitmapChar, player::CharacterRecord::kBitmapWrapperId);
    player::SObject* n = bitmap->node();
    if (n->kind != player::kScriptBitmapChar || !n->character) raiseInvalidContent(bitmap);
    return bitmap;
}

BitmapObject::~BitmapObject() {
    detached_.reset();
    bitmapData_.clear();
}

bool BitmapObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = DisplayObject::gcTrace(gc, cursor);
    if (cursor == 0) bitmapData_.trace(gc);
    return more;
}

player::BitmapNode* BitmapObject::bitmapNode() {
    if (player::SObject* n = node()) {
        nodeAdapter_.bind(n);
        return &nodeAdapter_;
    }
    return detached_.get();
}

void BitmapObject::takeLinkedSymbol() {
    Toplevel* t = toplevel();
    player::CharacterRecord* symbol = player::findSymbolForClass(t, traits(), player::kAnySymbolKind);
    if (!symbol) {
        // A node the timeline placed shows its image: the Bitmap takes it
        // up as its bitmap data.
        player::BitmapFillRef* placed = bitmapNode() == &nodeAdapter_ ? nodeAdapter_.fillRef() : nullptr;
        if (placed && placed->bitmap && placed->bitmap->width() > 0) {
            set_bitmapData(BitmapDataObject::wrapCore(t, placed->bitmap));
            return;
        }
        set_bitmapData(nullptr);
        return;
    }
    if (symbol->kind != player::kBitmapChar)
        t->raiseOfClassIndex(Toplevel::kClassTypeError, kNotBitmapCharacterError);
    BitmapDataObject* data = BitmapDataObject::wrapCore(t, nullptr);
    player::BitmapDataCore* core = nullptr;
    if (auto* store = static_cast<player::SBitmapCore*>(symbol->bitmap))
        core = player::BitmapDataCore::fromSymbol(BitmapDataObject::hostFor(t), player::BitmapTagRecord{},
                                                  *store);
    if (!core || !core->hasPixels()) {
        if (core) core->release(nullptr);
        t->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    }
    data->attachCore(core);
    set_bitmapData(data);
}

void BitmapObject::ctor(BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing) {
    if (!constructed_) {
        constructed_ = true;
        takeLinkedSymbol();
    }
    if (bitmapData)
        set_bitmapData(bitmapData);
    else if (!bitmapData_)
        set_bitmapData(nullptr);
    set_pixelSnapping(pixelSnapping);
    set_smoothing(smoothing);
}

void BitmapObject::set_bitmapData(BitmapDataObject* value) {
    if (value && !value->core())
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError,
                                      BitmapDataObject::kInvalidBitmapDataError);
    bitmapData_ = value;
    player::BitmapDataCore* core = value ? value->core() : nullptr;
    // Null shows an empty store: nothing to draw.
    player::BitmapDataCore* empty =
        core ? nullptr : new player::BitmapDataCore(BitmapDataObject::hostFor(toplevel()));
    player::BitmapNode* shown = bitmapNode();
    if (!shown) {
        detached_ = std::make_unique<player::DetachedBitmapNode>();
        shown = detached_.get();
    }
    if (shown) shown->showBitmap(core ? core : empty);
    if (empty) empty->release(nullptr);
}

String* BitmapObject::get_pixelSnapping() {
    player::BitmapNode* shown = bitmapNode();
    if (!shown) return nullptr;
    return player::enumValueToString(toplevel(), kPixelSnappingNames, "pixelSnapping",
                                     shown->pixelSnapping());
}

void BitmapObject::set_pixelSnapping(String* value) {
    player::checkNullArgumentForObject(this, value, "pixelSnapping");
    player::BitmapNode* shown = bitmapNode();
    if (!shown) return;
    const int32_t mode = player::lookupEnumValue(toplevel(), kPixelSnappingNames, "pixelSnapping", value);
    if (mode != shown->pixelSnapping()) shown->setPixelSnapping(mode);
}

bool BitmapObject::get_smoothing() {
    player::BitmapNode* shown = bitmapNode();
    return shown && shown->smoothing();
}

void BitmapObject::set_smoothing(bool value) {
    if (player::BitmapNode* shown = bitmapNode()) shown->setSmoothing(value);
}

} // namespace qvmplus
