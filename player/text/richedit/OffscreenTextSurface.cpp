#include "player/text/richedit/OffscreenTextSurface.h"

#include <exception>

#include "host/coregraphics/BitmapContext.h"
#include "player/display/DisplayHost.h"
#include "player/display/RenderSupport.h"
#include "player/display/SObject.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player::richtext {

// The surface's entry in the memory list.
class TextSurfaceTag final : public SurfaceOwnerTag {
public:
    TextSurfaceTag(SurfaceMemoryList* list, OffscreenTextSurface* slot)
        : SurfaceOwnerTag(list, nullptr, nullptr, kTextSurface, 0), slot_(slot) {}
    int64_t byteSize() const override { return slot_ ? slot_->byteSize() : 0; }
    // The list deletes the tag after this.
    void purge() override {
        OffscreenTextSurface* slot = slot_;
        slot_ = nullptr;
        if (slot) slot->purged();
    }
    void forgetSlot() { slot_ = nullptr; }

private:
    OffscreenTextSurface* slot_;
};

OffscreenTextSurface::OffscreenTextSurface() = default;

OffscreenTextSurface::~OffscreenTextSurface() {
    release();
}

hostcg::BitmapContext* OffscreenTextSurface::prepare(SObject* node, int32_t width, int32_t height) {
    node_ = node;
    if (surface_ && surface_->width() == width && surface_->height() == height) {
        surface_->fill(0);
    } else {
        releasePixels();
        try {
            surface_ = std::make_unique<hostcg::BitmapContext>(width, height);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    if (!tag_) {
        DisplayHost* host = node ? node->host() : nullptr;
        if (SurfaceMemoryList* list = host ? host->surfaceMemoryList() : nullptr)
            tag_ = new (std::nothrow) TextSurfaceTag(list, this);
    }
    if (tag_) tag_->touch();
    return surface_.get();
}

void OffscreenTextSurface::releasePixels() {
    surface_.reset();
    if (!bitmap_ && tag_) {
        static_cast<TextSurfaceTag*>(tag_)->forgetSlot();
        delete tag_; // unlinks it
        tag_ = nullptr;
    }
}

void OffscreenTextSurface::release() {
    bitmap_.reset();
    releasePixels();
}

void OffscreenTextSurface::purged() {
    // The tag is the list's to delete now.
    tag_ = nullptr;
    // The node's fill paints the bitmap: it goes first.
    if (node_ && bitmap_) node_->freeCaches();
    bitmap_.reset();
    surface_.reset();
}

int64_t OffscreenTextSurface::byteSize() const {
    int64_t bytes = surface_ ? int64_t(surface_->width()) * surface_->height() * 4 : 0;
    if (bitmap_) bytes += int64_t(bitmap_->rowBytes()) * bitmap_->height();
    return bytes;
}

} // namespace player::richtext
