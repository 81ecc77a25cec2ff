// The filters of a display object: the node's render state keeps copies
// of the filter objects' records, so a filter changed after the assignment
// changes nothing on screen, and every read makes new filter objects.
#include "api/display/BitmapFilterObject.h"
#include "api/display/DisplayObject.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Marks the list as changed once the setter is done, also when an element
// was refused: the filters before it stay applied.
class FilterListCommit {
public:
    FilterListCommit(player::SObject* node, player::RenderStateRecord* state) : node_(node), state_(state) {}
    ~FilterListCommit() {
        if (state_->filterList.count > 0)
            state_->features |= player::RenderStateRecord::kFilters;
        else
            state_->features &= ~player::RenderStateRecord::kFilters;
        state_->surfaceFlags |= player::RenderStateRecord::kFiltersChanged;
        node_->invalidate(player::kNodeChanged);
        node_->flags |= player::kScriptTouched;
    }
    FilterListCommit(const FilterListCommit&) = delete;
    FilterListCommit& operator=(const FilterListCommit&) = delete;

private:
    player::SObject* node_;
    player::RenderStateRecord* state_;
};

} // namespace

ArrayObject* DisplayObject::get_filters() {
    ArrayObject* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    const player::RenderStateRecord* state = surfaceRecord(false);
    if (!state) return out;
    for (const player::FilterRecord* r = state->filterList.head; r; r = r->next) {
        const player::BitmapFilterCore* record = r->rasterFilter();
        if (!record) continue;
        if (BitmapFilterObject* filter = filterScriptObject(toplevel(), *record)) {
            const Atom value = filter->atom();
            out->push(&value, 1);
        }
    }
    return out;
}

void DisplayObject::set_filters(ArrayObject* value) {
    player::SObject* n = node();
    if (!n) return;
    player::RenderStateRecord* state = surfaceRecord(false);
    if (state) state->filterList.deleteAll();
    if (!value) {
        if (state) FilterListCommit commit(n, state);
        return;
    }
    state = surfaceRecord(true);
    if (!state) return;
    state->filterList.deleteAll();
    FilterListCommit commit(n, state);
    Toplevel* t = toplevel();
    const uint32_t length = value->getLength();
    for (uint32_t i = 0; i < length; i++) {
        const Atom element = ArrayObject::getIntProperty(value, int32_t(i));
        BitmapFilterObject* filter =
            atomKind(element) == kObjectType && !atomIsNull(element)
                ? dynamic_cast<BitmapFilterObject*>(QvmCore::atomToScriptObject(element))
                : nullptr;
        if (!filter)
            t->raiseOfClassIndex(Toplevel::kClassArgumentError, BitmapFilterObject::kIncorrectTypeError,
                                 core()->internStaticLatin1("0"), core()->internStaticLatin1("Filter"));
        player::BitmapFilterCore* record = filter->prepareFilter()->filterRecord();
        if (!record) continue;
        if (player::BitmapFilterCore* copy = record->clone())
            state->filterList.append(new player::RasterFilterRecord(copy));
    }
}

} // namespace qvmplus
