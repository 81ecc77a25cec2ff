#include "player/text/device/TextLineRuns.h"

#include <cstring>
#include <limits>

#include "player/fonts/layout/LineStream.h"

namespace player::richtext {

void turnAbout(int32_t ox, int32_t oy, int32_t turn, int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
    switch (turn & 3) {
    case 1:
        outX = ox - y, outY = oy + x;
        break;
    case 2:
        outX = ox - x, outY = oy - y;
        break;
    case 3:
        outX = ox + y, outY = oy - x;
        break;
    default:
        outX = ox + x, outY = oy + y;
        break;
    }
}

bool glyphRendererTakes(const FMATRIX& m, int32_t sampleFactor, double points) {
    auto truncated = [](float v) {
        const double t = double(int64_t(v));
        return t < 0 ? -t : t;
    };
    double largest = truncated(m.a);
    for (float v : {m.b, m.c, m.d})
        if (truncated(v) > largest) largest = truncated(v);
    const int32_t f = sampleFactor > 0 ? sampleFactor : 1;
    return largest * (20.0 / f) * points <= 100.0;
}

bool TextRunEnumeration::run(const TextLineSource& source, TextRunMode mode, TextRunSink& sink,
                             int32_t startRotation) {
    int64_t count = 0;
    if (mode != TextRunMode::kEngine) count += source.deviceGlyphCount();
    if (mode != TextRunMode::kDevice) count += source.engineGlyphCount();
    if (count <= 0) return true;
    if (count * int64_t(sizeof(TextGlyphItem)) > std::numeric_limits<int32_t>::max()) return false;
    source_ = &source;
    sink_ = &sink;
    mode_ = mode;
    key_ = TextRunKey{};
    frame_ = {0, 0, startRotation & 3};
    depth_ = 0;
    pending_ = runs_ = 0;
    heap_.reset();
    items_ = inline_;
    capacity_ = kInlineItems;
    if (count > kInlineItems) {
        heap_ = std::make_unique<TextGlyphItem[]>(size_t(count));
        items_ = heap_.get();
        capacity_ = int32_t(count);
    }
    ::fonts::LineCallbacks callbacks;
    callbacks.self = this;
    callbacks.glyph = onGlyph;
    callbacks.runBegin = onEnter;
    callbacks.runEnd = onLeave;
    const bool walked = source.walkLine(callbacks);
    flush();
    return walked;
}

void TextRunEnumeration::onGlyph(void* self, void* font, uint32_t glyph, int32_t size, const uint32_t* format,
                                 int32_t x, int32_t y, int32_t orientation) {
    auto* e = static_cast<TextRunEnumeration*>(self);
    if (!font) return;
    TextRunKey key;
    key.face = static_cast<const ::fonts::FontFace*>(font);
    key.size = size;
    key.argb = format ? format[0] : 0xFF000000u;
    key.hinting = format ? format[1] : 0;
    key.mode = format ? format[2] : 0;
    key.orientation = orientation & 3;
    key.rotation = e->frame_.rotation;
    if (e->pending_ > 0 && key != e->key_) e->flush();
    e->key_ = key;
    const bool device = e->source_->isDeviceFace(key.face);
    if ((e->mode_ == TextRunMode::kDevice && !device) || (e->mode_ == TextRunMode::kEngine && device)) return;
    // A line whose counts fall short of its glyphs still draws them all.
    if (e->pending_ == e->capacity_) e->flush();
    TextGlyphItem& item = e->items_[e->pending_++];
    turnAbout(e->frame_.x, e->frame_.y, e->frame_.rotation, x, y, item.x, item.y);
    item.glyph = glyph;
}

void TextRunEnumeration::onEnter(void* self, const int32_t* run, int32_t x, int32_t y, int32_t rotation,
                                 int32_t e, int32_t f) {
    (void)run;
    (void)e;
    (void)f;
    auto* en = static_cast<TextRunEnumeration*>(self);
    en->flush();
    if (en->depth_ < 8) {
        en->saved_[en->depth_] = en->frame_;
    } else {
        const int32_t at = en->depth_ - 8;
        if (at >= en->deeperCapacity_) {
            const int32_t grown = en->deeperCapacity_ ? en->deeperCapacity_ * 2 : 8;
            auto more = std::make_unique<Frame[]>(size_t(grown));
            if (en->deeper_) std::memcpy(more.get(), en->deeper_.get(), sizeof(Frame) * size_t(at));
            en->deeper_ = std::move(more);
            en->deeperCapacity_ = grown;
        }
        en->deeper_[at] = en->frame_;
    }
    ++en->depth_;
    int32_t ox = 0, oy = 0;
    turnAbout(en->frame_.x, en->frame_.y, en->frame_.rotation, x, y, ox, oy);
    en->frame_ = {ox, oy, (en->frame_.rotation + rotation) & 3};
}

void TextRunEnumeration::onLeave(void* self) {
    auto* en = static_cast<TextRunEnumeration*>(self);
    if (en->depth_ == 0) return;
    --en->depth_;
    en->frame_ = en->depth_ < 8 ? en->saved_[en->depth_] : en->deeper_[en->depth_ - 8];
}

void TextRunEnumeration::flush() {
    if (pending_ == 0) return;
    sink_->drawRun(key_, items_, pending_);
    ++runs_;
    pending_ = 0;
}

} // namespace player::richtext
