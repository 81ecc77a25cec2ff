// BitmapData's filter natives: applyFilter runs a filter object's own
// record from a source bitmap into this one, generateFilterRect answers the
// rectangle that record would cover.
#include <algorithm>

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kFilterCannotRunError = 2077;

double filterPointField(ScriptObject* point, const char* name) {
    QvmCore* c = point->core();
    return c->atomToNumber(point->toplevel()->getPublicProperty(point->atom(), c->internStaticLatin1(name)));
}

// The output rectangle of the filter for in.
void filterOutputRect(BitmapFilterObject* filter, const player::SRECT& bounds, const player::SRECT& in,
                      player::SRECT& out) {
    if (player::BitmapFilterCore* record = filter->filterRecord()) {
        record->generateRect(bounds, in, out, 1, player::FilterScale{});
        return;
    }
    out = in;
}

} // namespace

void BitmapDataObject::applyFilter(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                   ScriptObject* destPoint, BitmapFilterObject* filterObject) {
    checkValid(true);
    player::checkNullArgumentForObject(this, sourceBitmapData, "sourceBitmapData");
    player::checkNullArgumentForObject(this, sourceRect, "sourceRect");
    player::checkNullArgumentForObject(this, destPoint, "destPoint");
    player::checkNullArgumentForObject(this, filterObject, "filterObject");
    sourceBitmapData->checkValid(true);
    Toplevel* t = toplevel();

    player::BitmapFilterCore* record = filterObject->prepareFilter()->filterRecord();
    if (!record) t->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kFilterCannotRunError);
    player::BitmapDataCore* source = sourceBitmapData->core();
    const player::SRECT bounds{0, source->width(), 0, source->height()};
    player::SRECT from;
    sourceRect->toSRECT(from);
    player::SRECT out;
    record->generateRect(bounds, from, out, 1, player::FilterScale{});

    const int32_t dx = out.xmin - from.xmin, dy = out.ymin - from.ymin;
    const int32_t x = filterconv::truncatedInt(filterPointField(destPoint, "x"));
    const int32_t y = filterconv::truncatedInt(filterPointField(destPoint, "y"));
    const int64_t width = int64_t(out.xmax) - out.xmin, height = int64_t(out.ymax) - out.ymin;
    const player::SRECT changed{x + dx, int32_t(x + dx + width), y + dy, int32_t(y + dy + height)};
    const player::SRECT handed{changed.xmin + dx, changed.xmax + dx, changed.ymin + dy, changed.ymax + dy};
    player::RenderHost* host = hostFor(t);
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || !host ||
        !host->isBitmapSizeAllowed(int32_t(width), int32_t(height)))
        raiseInvalid();

    if (!record->apply(source->surface(), from, core_->surface(), handed, bounds, player::FilterScale{}))
        t->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kFilterCannotRunError);
    core_->markDirty(changed, true);
}

ScriptObject* BitmapDataObject::generateFilterRect(RectangleObject* sourceRect,
                                                   BitmapFilterObject* filterObject) {
    checkValid(false);
    player::checkNullArgumentForObject(this, sourceRect, "sourceRect");
    player::checkNullArgumentForObject(this, filterObject, "filterObject");
    const player::SRECT bounds{0, core_->width(), 0, core_->height()};
    player::SRECT in;
    sourceRect->toSRECT(in);
    in.xmin = std::max(in.xmin, 0);
    in.ymin = std::max(in.ymin, 0);
    in.xmax = std::min(in.xmax, bounds.xmax);
    in.ymax = std::min(in.ymax, bounds.ymax);
    player::SRECT out;
    filterOutputRect(filterObject, bounds, in, out);
    return player::newRectangle(toplevel(), out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin);
}

} // namespace qvmplus
