#include "api/display/BitmapFilterObject.h"

#include <cmath>
#include <cstring>
#include <string>

#include "api/display/BitmapDataObject.h"
#include "api/display/ShaderObjects.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerQvmCore.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// ---- Conversions

namespace filterconv {

uint32_t alphaByte(double alpha) {
    if (!(alpha >= 0)) return 0;
    if (alpha > 1) return 255;
    return uint32_t(alpha * 255.0);
}

double blurAmount(double value) {
    if (value < 0) return 0;
    if (value > 255) return 255;
    return value;
}

int32_t qualityLevel(int32_t value) {
    return value < 0 ? 0 : value > 15 ? 15 : value;
}

int32_t truncatedInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

int32_t strengthFixed(double value) {
    const int32_t fixed = truncatedInt(value * 256.0);
    return fixed < 0 ? 0 : fixed > 65280 ? 65280 : fixed;
}

} // namespace filterconv

namespace {

template <class T>
ScriptObject* makeFilterObjectOf(ClassClosure* cls) {
    return new (ScriptObject::allocate(cls->ivtable(), sizeof(T))) T(cls->ivtable(), cls->prototype());
}

String* filterText(Toplevel* toplevel, const char* text) {
    return toplevel->core()->internStaticLatin1(text);
}

ArrayObject* newFilterArray(Toplevel* toplevel) {
    return static_cast<ArrayClass*>(toplevel->arrayClass())->newArray();
}

void pushFilterValue(ArrayObject* array, Atom value) {
    array->push(&value, 1);
}

Atom filterArrayElement(ArrayObject* array, uint32_t index) {
    return ArrayObject::getIntProperty(array, int32_t(index));
}

} // namespace

// ---- Construction

ScriptObject* BitmapFilterObject::createFor(ClassClosure* cls) {
    cls->raiseCannotInstantiate();
}

ScriptObject* BlurFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<BlurFilterObject>(cls);
}
ScriptObject* DropShadowFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<DropShadowFilterObject>(cls);
}
ScriptObject* GlowFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<GlowFilterObject>(cls);
}
ScriptObject* BevelFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<BevelFilterObject>(cls);
}
ScriptObject* GradientGlowFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<GradientGlowFilterObject>(cls);
}
ScriptObject* GradientBevelFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<GradientBevelFilterObject>(cls);
}
ScriptObject* ColorMatrixFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<ColorMatrixFilterObject>(cls);
}
ScriptObject* ConvolutionFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<ConvolutionFilterObject>(cls);
}
ScriptObject* DisplacementMapFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<DisplacementMapFilterObject>(cls);
}
ScriptObject* ShaderFilterObject::createFor(ClassClosure* cls) {
    return makeFilterObjectOf<ShaderFilterObject>(cls);
}

// ---- The shadow family

double DropShadowFilterObject::get_angle() {
    return shadow().angle * 180.0 / 3.141592653589793;
}

void DropShadowFilterObject::set_angle(double v) {
    shadow().angle = player::degreesToRadians(v);
}

String* DropShadowFilterObject::get_type() {
    const player::ShadowFilterCore& s = shadow();
    const char* name = s.onTop ? "full" : s.inner ? "inner" : "outer";
    return filterText(toplevel(), name);
}

void DropShadowFilterObject::set_type(String* value) {
    player::checkNullArgumentForObject(this, value, "type");
    QvmCore* c = core();
    String* interned = c->internStringObject(value);
    player::ShadowFilterCore& s = shadow();
    if (interned == c->internStaticLatin1("inner")) {
        s.inner = 1;
        s.onTop = 0;
    } else if (interned == c->internStaticLatin1("outer")) {
        s.inner = 0;
        s.onTop = 0;
    } else {
        s.inner = 0;
        s.onTop = 1;
    }
}

ArrayObject* GradientFilterObject::get_colors() {
    ArrayObject* out = newFilterArray(toplevel());
    for (uint32_t i = 0; i < record_.gradient.count; i++)
        pushFilterValue(out, core()->intToAtom(int32_t(record_.gradient.colors[i] & 0xFFFFFFu)));
    return out;
}

void GradientFilterObject::set_colors(ArrayObject* value) {
    player::checkNullArgumentForObject(this, value, "colors Array");
    const uint32_t length = value->getLength();
    const uint32_t count = length < 16 ? length : 16;
    player::GradientRecord& g = record_.gradient;
    g.count = uint8_t(count);
    for (uint32_t i = 0; i < count; i++)
        g.colors[i] =
            filterconv::withColour(g.colors[i], uint32_t(core()->atomToInt32(filterArrayElement(value, i))));
    record_.rebuildRamp();
}

ArrayObject* GradientFilterObject::get_alphas() {
    ArrayObject* out = newFilterArray(toplevel());
    for (uint32_t i = 0; i < record_.gradient.count; i++)
        pushFilterValue(out, core()->doubleToAtom(filterconv::alphaOf(record_.gradient.colors[i])));
    return out;
}

void GradientFilterObject::set_alphas(ArrayObject* value) {
    player::checkNullArgumentForObject(this, value, "alphas Array");
    const uint32_t length = value->getLength();
    player::GradientRecord& g = record_.gradient;
    for (uint32_t i = 0; i < g.count; i++) {
        uint32_t byte = 255;
        if (i < length) {
            const double product = core()->atomToNumber(filterArrayElement(value, i)) * 255.0;
            byte = !(product >= 0) ? 0 : product > 255 ? 255 : uint32_t(product);
        }
        g.colors[i] = (g.colors[i] & 0xFFFFFFu) | (byte << 24);
    }
    record_.rebuildRamp();
}

ArrayObject* GradientFilterObject::get_ratios() {
    ArrayObject* out = newFilterArray(toplevel());
    for (uint32_t i = 0; i < record_.gradient.count; i++)
        pushFilterValue(out, core()->doubleToAtom(double(record_.gradient.ratios[i])));
    return out;
}

void GradientFilterObject::set_ratios(ArrayObject* value) {
    player::checkNullArgumentForObject(this, value, "ratios");
    const uint32_t length = value->getLength();
    player::GradientRecord& g = record_.gradient;
    if (length < g.count) g.count = uint8_t(length);
    for (uint32_t i = 0; i < g.count; i++) {
        const int32_t r = core()->atomToInt32(filterArrayElement(value, i));
        g.ratios[i] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
    }
    record_.rebuildRamp();
}

// ---- Colour matrix

ArrayObject* ColorMatrixFilterObject::get_matrix() {
    ArrayObject* out = newFilterArray(toplevel());
    for (float v : record_.m) pushFilterValue(out, core()->doubleToAtom(double(v)));
    return out;
}

void ColorMatrixFilterObject::set_matrix(ArrayObject* value) {
    player::checkNullArgumentForObject(this, value, "matrix");
    float m[20];
    player::numberArrayToFloats(toplevel(), value->atom(), m, 20);
    std::memcpy(record_.m, m, sizeof m);
    record_.prepare();
}

// ---- Convolution

ArrayObject* ConvolutionFilterObject::get_matrix() {
    ArrayObject* out = newFilterArray(toplevel());
    for (int32_t i = 0; i < record_.count; i++)
        pushFilterValue(out, core()->doubleToAtom(double(record_.matrix[i])));
    return out;
}

void ConvolutionFilterObject::set_matrix(ArrayObject* value) {
    player::checkNullArgumentForObject(this, value, "matrix");
    if (record_.count <= 0) {
        player::numberArrayToFloats(toplevel(), value->atom(), nullptr, 0);
        return;
    }
    player::numberArrayToFloats(toplevel(), value->atom(), record_.matrix, record_.count);
}

namespace {
int32_t convolutionSize(double v) {
    const int32_t n = filterconv::truncatedInt(v);
    return n < 0 ? 0 : n > 15 ? 15 : n;
}
} // namespace

void ConvolutionFilterObject::set_matrixX(double v) {
    record_.setMatrixSize(convolutionSize(v), record_.matrixY);
}

void ConvolutionFilterObject::set_matrixY(double v) {
    record_.setMatrixSize(record_.matrixX, convolutionSize(v));
}

// ---- Displacement map

BitmapDataObject* DisplacementMapFilterObject::get_mapBitmap() {
    player::BitmapDataCore* map = record_.mapBitmap();
    return map ? BitmapDataObject::wrapCore(toplevel(), map) : nullptr;
}

void DisplacementMapFilterObject::set_mapBitmap(BitmapDataObject* value) {
    player::checkNullArgumentForObject(this, value, "mapBitmap");
    value->checkValid(false);
    record_.setMapBitmap(value->core());
}

ScriptObject* DisplacementMapFilterObject::get_mapPoint() {
    return player::newPoint(toplevel(),
                            player::DoublePoint{double(record_.mapPointX), double(record_.mapPointY)});
}

void DisplacementMapFilterObject::set_mapPoint(ScriptObject* value) {
    player::checkNullArgumentForObject(this, value, "mapPoint");
    Toplevel* t = toplevel();
    QvmCore* c = core();
    const double x = c->atomToNumber(t->getPublicProperty(value->atom(), c->internStaticLatin1("x")));
    const double y = c->atomToNumber(t->getPublicProperty(value->atom(), c->internStaticLatin1("y")));
    record_.mapPointX = filterconv::truncatedInt(x);
    record_.mapPointY = filterconv::truncatedInt(y);
}

void DisplacementMapFilterObject::set_componentX(uint32_t v) {
    record_.componentX = int32_t(v);
    record_.invalidateMapRange();
}

void DisplacementMapFilterObject::set_componentY(uint32_t v) {
    record_.componentY = int32_t(v);
    record_.invalidateMapRange();
}

namespace {
float displacementScale(double v) {
    if (v < -65535) return -65535.0f;
    if (v > 65535) return 65535.0f;
    return float(v);
}
} // namespace

void DisplacementMapFilterObject::set_scaleX(double v) {
    record_.scaleX = displacementScale(v);
}

void DisplacementMapFilterObject::set_scaleY(double v) {
    record_.scaleY = displacementScale(v);
}

String* DisplacementMapFilterObject::get_mode() {
    return filterText(toplevel(), record_.modeName());
}

void DisplacementMapFilterObject::set_mode(String* value) {
    static constexpr player::EnumName kModes[] = {{"wrap", player::kDisplaceWrap},
                                                  {"clamp", player::kDisplaceClamp},
                                                  {"ignore", player::kDisplaceIgnore},
                                                  {"color", player::kDisplaceColor},
                                                  {nullptr, 0}};
    record_.mode = player::lookupEnumValue(toplevel(), kModes, "mode", value);
}

// ---- Shader filter

bool ShaderFilterObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = BitmapFilterObject::gcTrace(gc, cursor);
    if (cursor == 0) shader_.trace(gc);
    return more;
}

void ShaderFilterObject::set_shader(ShaderObject* value) {
    player::checkNullArgumentForObject(this, value, "shader");
    if (!value->dataObject())
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kShaderNoBytecodeError);
    shader_ = value;
}

BitmapFilterObject* ShaderFilterObject::prepareFilter() {
    auto* shader = static_cast<ShaderObject*>(shader_.get());
    if (!shader || !shader->dataObject())
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kShaderNoBytecodeError);
    player::ShaderProgramRef program =
        player::ShaderProgramRef::adopt(createShaderProgram(this, shader, player::ShaderRuntime::kFilter));
    if (!program) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    record_.setProgram(shader, program.get());
    record_.leftExtension = extendLeft, record_.rightExtension = extendRight;
    record_.topExtension = extendTop, record_.bottomExtension = extendBottom;
    return this;
}

ScriptObject* ShaderFilterObject::get__extendBy() {
    return player::newRectangle(toplevel(), extendLeft, extendTop, extendRight - extendLeft,
                                extendBottom - extendTop);
}

void ShaderFilterObject::set__extendBy(RectangleObject* value) {
    if (!value) {
        extendLeft = extendRight = extendTop = extendBottom = 0;
        record_.leftExtension = record_.rightExtension = record_.topExtension = record_.bottomExtension = 0;
        return;
    }
    player::SRECT r;
    value->toSRECT(r);
    if (r.xmin < 0 || r.xmax < 0 || r.ymin < 0 || r.ymax < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, kIndexOutOfBoundsError);
    extendLeft = r.xmin;
    extendRight = r.xmax;
    extendTop = r.ymin;
    extendBottom = r.ymax;
    record_.leftExtension = extendLeft, record_.rightExtension = extendRight;
    record_.topExtension = extendTop, record_.bottomExtension = extendBottom;
}

// ---- Records back to script objects

namespace {

// The script class of a record: its class name with the package split off
// by ':' ("vantel.filters.BlurFilter" is "vantel.filters:BlurFilter"), or
// empty for a name without a package.
std::string scriptClassOf(const player::BitmapFilterCore& record) {
    std::string name = record.className();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    name[dot] = ':';
    return name;
}

} // namespace

BitmapFilterObject* filterScriptObject(Toplevel* toplevel, const player::BitmapFilterCore& record) {
    const std::string name = scriptClassOf(record);
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = name.empty() ? nullptr : core->playerClass(toplevel, name.c_str());
    if (!cls) {
        const std::string missing = name.empty() ? "vantel.filters:BitmapFilter" : name;
        toplevel->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                    core->internFromLatin1(missing.data(), int32_t(missing.size())));
    }
    Atom argv[1] = {nullObjectAtom};
    auto* object = dynamic_cast<BitmapFilterObject*>(QvmCore::atomToScriptObject(cls->construct(0, argv)));
    if (!object) return nullptr;
    if (player::BitmapFilterCore* own = object->filterRecord()) own->copySettingsFrom(record);
    return object;
}

} // namespace qvmplus
