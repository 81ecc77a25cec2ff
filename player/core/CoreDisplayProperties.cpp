// Legacy display properties set by number, target paths of timelines, the
// root node a security context sees and the automatic instance names.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "gc/GC.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/ActionContext.h"
#include "player/core/CorePlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerMath.h"
#include "player/geometry/GeometryMath.h"
#include "player/legacy/LegacyConversions.h"
#include "player/render/soft/filters/FilterRecords.h"
#include "player/security/SecurityContext.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

namespace {

// One reader for each stream type code; the gradient kinds share the code
// path of filterRecordFromTag, told apart by their own type codes.
template <int32_t kKind>
FilterRecord* readContentFilter(TagReader& reader, bool /*bevel*/) {
    BitmapFilterCore* filter = filterRecordFromTag(kKind, reader);
    return filter ? new RasterFilterRecord(filter) : nullptr;
}

const FilterReaders kContentFilterReaders = [] {
    FilterReaders readers;
    readers.byKind[FilterRecord::kDropShadow] = readContentFilter<FilterRecord::kDropShadow>;
    readers.byKind[FilterRecord::kBlur] = readContentFilter<FilterRecord::kBlur>;
    readers.byKind[FilterRecord::kGlow] = readContentFilter<FilterRecord::kGlow>;
    readers.byKind[FilterRecord::kBevel] = readContentFilter<FilterRecord::kBevel>;
    readers.byKind[FilterRecord::kGradientGlow] = readContentFilter<FilterRecord::kGradientGlow>;
    readers.byKind[FilterRecord::kConvolution] = readContentFilter<FilterRecord::kConvolution>;
    readers.byKind[FilterRecord::kColorMatrix] = readContentFilter<FilterRecord::kColorMatrix>;
    readers.byKind[FilterRecord::kGradientBevel] = readContentFilter<FilterRecord::kGradientBevel>;
    return readers;
}();

} // namespace

const FilterReaders* PlayerLoading::filterReaders() const {
    return &kContentFilterReaders;
}

const FilterReaders* PlayerDisplayHost::filterReaders() const {
    return player_.loading().filterReaders();
}

namespace {

enum LegacyDisplayIndex : int32_t {
    kPropX = 0,
    kPropY = 1,
    kPropXScale = 2,
    kPropYScale = 3,
    kPropAlpha = 6,
    kPropVisible = 7,
    kPropWidth = 8,
    kPropHeight = 9,
    kPropRotation = 10,
    kPropHighQuality = 16,
    kPropFocusRect = 17,
    kPropSoundBufferTime = 18,
    kPropXMouse = 20,
    kPropYMouse = 21,
};

// The node's visibility changed since it was placed.
constexpr uint32_t kVisibilityChanged = 0x40000;
// The level number of the global pseudo-level.
constexpr int32_t kGlobalLevel = 15999;
// The deepest path a timeline gets.
constexpr int32_t kMaxPathDepth = 256;
// A matrix whose scale is below this (in 16.16) is not rescaled.
constexpr double kMinScale = 17.0;

// Content doubles become integers: truncated toward zero in range, the
// legacy 32-bit rule outside it, NaN 0.
int32_t displayIntegerOf(double value) {
    if (std::isnan(value)) return 0;
    if (value > -2147483649.0 && value < 2147483648.0) return int32_t(value);
    return doubleToInt32(value);
}

// Rounded to nearest, with the same rule outside the range.
int32_t displayRoundedOf(double value) {
    return displayIntegerOf(std::isnan(value) ? value : std::floor(value + 0.5));
}

// The node's own setter keeps scales (percent) and rotations (degrees) as
// 16.16 numbers: a value past that range becomes the one the checked rule
// gives for its fixed form.
double withinFixedRange(double value, double toFixed) {
    const double fixed = value * toFixed;
    if (std::isnan(fixed) || (fixed > -2147483649.0 && fixed < 2147483648.0)) return value;
    return displayIntegerOf(fixed) / toFixed;
}

bool inLegacyCode(const CorePlayer* player) {
    const ActionContext* frame = player->legacy().currentActionContext();
    return frame && frame->executing;
}

// Whether legacy code of this version edits matrices in float.
bool editsInFloat(const CorePlayer* player) {
    return player->legacy().actionContextVersion() >= contentversion::kFloatMatrices ||
           player->displayHost().usesFloatMatrices();
}

void toRoundedFixed(MATRIX& m) {
    if (!m.floatForm()) return;
    const MATRIX::Float f = m._fp;
    m._fixed = {displayRoundedOf(f.a * 65536.0), displayRoundedOf(f.b * 65536.0),
                displayRoundedOf(f.c * 65536.0), displayRoundedOf(f.d * 65536.0)};
    m.isFloat = 0;
}

// A scale of the matrix in place, keeping its angle: x uses (a, b), y
// (c, d). False when nothing changed.
bool rescaleInPlace(MATRIX& m, bool xAxis, double percent, bool inFloat) {
    if (inFloat) {
        m.toFloatInPlace();
        const double p = xAxis ? m._fp.a : m._fp.d;
        const double q = xAxis ? m._fp.b : -m._fp.c;
        if (std::hypot(p, q) * 65536.0 < kMinScale) return false;
        const double angle = std::atan2(q, p);
        const double scale = percent / 100.0;
        if (xAxis) {
            m._fp.a = float(scale * std::cos(angle));
            m._fp.b = float(scale * std::sin(angle));
        } else {
            m._fp.c = float(-(scale * std::sin(angle)));
            m._fp.d = float(scale * std::cos(angle));
        }
        return true;
    }
    toRoundedFixed(m);
    const int32_t p = xAxis ? m._fixed.a : m._fixed.d;
    const int32_t q = xAxis ? m._fixed.b : -m._fixed.c;
    if (std::hypot(double(p), double(q)) < kMinScale) return false;
    const double scale = double(displayIntegerOf(percent / 100.0 * 65536.0));
    const double angle = fixedAtan2Degrees(q, p, 16, 16) / 65536.0 * std::numbers::pi / 180.0;
    if (xAxis) {
        m._fixed.a = displayRoundedOf(scale * std::cos(angle));
        m._fixed.b = displayRoundedOf(scale * std::sin(angle));
    } else {
        m._fixed.c = displayRoundedOf(-(scale * std::sin(angle)));
        m._fixed.d = displayRoundedOf(scale * std::cos(angle));
    }
    return true;
}

// A rotation of the matrix in place keeping both scales and the skew.
// False when the matrix stays as it was.
bool rotateInPlace(MATRIX& m, double degrees, bool inFloat) {
    if (inFloat)
        m.toFloatInPlace();
    else
        toRoundedFixed(m);
    const double a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    const double sx = std::hypot(a, b), sy = std::hypot(c, d);
    const double skew = std::atan2(-c, d) - std::atan2(b, a);
    const double theta = degrees * std::numbers::pi / 180.0;
    const double na = sx * std::cos(theta), nb = sx * std::sin(theta);
    const double nc = -(sy * std::sin(theta + skew)), nd = sy * std::cos(theta + skew);
    if (inFloat) {
        constexpr double kClose = 1.0 / 4096;
        if (std::fabs(na - a) < kClose && std::fabs(nb - b) < kClose && std::fabs(nc - c) < kClose &&
            std::fabs(nd - d) < kClose)
            return false;
        m._fp = {float(na), float(nb), float(nc), float(nd)};
        return true;
    }
    const MATRIX::Fixed next{displayRoundedOf(na * 65536.0), displayRoundedOf(nb * 65536.0),
                             displayRoundedOf(nc * 65536.0), displayRoundedOf(nd * 65536.0)};
    if (next.a == m._fixed.a && next.b == m._fixed.b && next.c == m._fixed.c && next.d == m._fixed.d)
        return false;
    m._fixed = next;
    return true;
}

// The node's size along one axis through its own scale: the bounds in the
// parent's space give the factor. An empty node keeps its scale.
void setNodeExtent(SObject* node, bool width, double value) {
    const SRECT bounds = node->boundsInSpace(false, false, false);
    if (bounds.isEmpty()) return;
    const double current = width ? double(bounds.xmax) - bounds.xmin : double(bounds.ymax) - bounds.ymin;
    if (current <= 0) return;
    node->updateCachedTransformProperties();
    const double scale = width ? node->xScale : node->yScale;
    const double next = scale * (value * 20.0) / current;
    if (next == scale || !std::isfinite(next)) return;
    node->setTransformProperty(width ? kPropXScale : kPropYScale, next);
}

bool focusInside(const DisplayList* list, const SObject* node) {
    if (!list || !list->focusRectNode) return false;
    for (const SObject* n = list->focusRectNode; n; n = n->parent)
        if (n == node) return true;
    return false;
}

} // namespace

void PlayerLegacy::setDisplayProperty(SObject* node, int32_t index, double value) {
    if (!node || index < 0 || index > kPropSoundBufferTime) return;
    switch (index) {
    case kPropX:
    case kPropY: {
        int32_t twips = displayIntegerOf(value * 20.0);
        // A text field is placed so that its text starts there.
        SRECT origin;
        if (node->kind == kEditTextChar && node->textOrigin(origin) && !origin.isEmpty()) {
            SPOINT offset;
            node->matrix.deltaTransformPoint(SPOINT{origin.xmin, origin.ymin}, offset);
            twips = saturateToInt32(int64_t(twips) - (index == kPropX ? offset.x : offset.y));
        }
        int32_t& slot = index == kPropX ? node->matrix.tx : node->matrix.ty;
        if (slot == twips) break;
        slot = twips;
        node->invalidate(kTextFieldUpdate);
        break;
    }
    case kPropXScale:
    case kPropYScale:
        if (!inLegacyCode(&player_)) {
            if ((index == kPropXScale ? node->xScale : node->yScale) == value) break;
            node->setTransformProperty(index, withinFixedRange(value, 65536.0 / 100));
            node->invalidate(kNodeChanged);
        } else if (rescaleInPlace(node->matrix, index == kPropXScale, value, editsInFloat(&player_))) {
            node->invalidate(kNodeChanged);
        }
        break;
    case kPropRotation:
        if (!inLegacyCode(&player_)) {
            if (node->rotation == value) break;
            node->setTransformProperty(index, withinFixedRange(value, 65536.0));
            node->invalidate(kNodeChanged);
        } else if (rotateInPlace(node->matrix, value, editsInFloat(&player_))) {
            node->invalidate(kNodeChanged);
        }
        break;
    case kPropAlpha: {
        const int16_t multiplier = int16_t(displayIntegerOf(value * 2.56));
        const SObjectAuxiliaryData* aux = node->auxRead();
        ColorTransform transform = aux ? aux->colorTransform : ColorTransform{};
        if (transform.aMul != multiplier) {
            transform.aMul = multiplier;
            transform.updateFlags();
            node->setColorTransform(transform);
            node->invalidate(kNodeChanged);
        }
        node->flags |= kScriptTouched;
        return;
    }
    case kPropVisible: {
        const bool visible = value != 0;
        if (visible == ((node->flags & kNodeVisible) != 0)) break;
        node->flags =
            (visible ? node->flags | kNodeVisible : node->flags & ~kNodeVisible) | kVisibilityChanged;
        DisplayList* list = node->displayList();
        if (!visible && focusInside(list, node)) {
            list->invalidateFocusRect(list->focusRectNode);
            list->focusRectNode = nullptr;
            list->focusRect.setEmpty();
        }
        node->invalidate(kNodeChanged);
        break;
    }
    case kPropWidth:
    case kPropHeight:
        if (std::isnan(value) || value < 0) break;
        // A text field moves its right or bottom edge: its text keeps its
        // size and is laid out again.
        if (auto* field =
                node->kind == kEditTextChar ? dynamic_cast<richtext::RichEdit*>(node->richEdit()) : nullptr) {
            if (field->setExtent(index == kPropWidth, value)) node->invalidate(kNodeChanged);
            break;
        }
        setNodeExtent(node, index == kPropWidth, value);
        node->invalidate(kNodeChanged);
        break;
    case kPropHighQuality: {
        const uint8_t high = value != 0, best = value > 1.5;
        if (player_.quality().setQuality(high, best))
            player_.updateViewSize(node->displayList() ? node->displayList() : player_.stage_, 2);
        break;
    }
    case kPropFocusRect:
        if (DisplayList* list = node->displayList() ? node->displayList() : player_.stage_) {
            list->showFocusRect = value != 0;
            list->invalidateFocusRect(list->focusRectNode);
        }
        break;
    case kPropSoundBufferTime: {
        SecurityContext* caller = player_.security_.currentContext();
        SecurityContext* root = player_.rootMovie_ ? player_.rootMovie_->securityContext() : nullptr;
        bool allowed = caller == root;
        if (!allowed && caller && root)
            allowed = (caller->version < contentversion::kCrossScriptChecks &&
                       root->version < contentversion::kCrossScriptChecks) ||
                      SecurityContext::canAccess(caller, root, 1);
        if (allowed) player_.sounds().setBufferTime(displayIntegerOf(value));
        break;
    }
    default:
        // Frames, paths, names and URLs are read-only.
        return;
    }
    if (index <= kPropYScale || index == kPropRotation) {
        node->flags |= kScriptTouched;
        DisplayList* list = node->displayList();
        if (focusInside(list, node)) list->invalidateFocusRect(list->focusRectNode);
    }
}

namespace {

// The matrix in the form legacy code of the running version reads and
// edits, converted in place: 16.16 integers, or floats taken as 16.16.
MATRIX::Fixed legacyMatrixTerms(MATRIX& m, bool inFloat) {
    if (!inFloat) {
        toRoundedFixed(m);
        return m._fixed;
    }
    m.toFloatInPlace();
    auto fixedOf = [](float v) { return displayIntegerOf(double(v) * 65536.0); };
    return {fixedOf(m._fp.a), fixedOf(m._fp.b), fixedOf(m._fp.c), fixedOf(m._fp.d)};
}

// The percent scale of an axis from its two 16.16 terms; past the range of
// a 16.16 percent it saturates.
double legacyScaleOf(int32_t p, int32_t q) {
    const float x = float(p), y = float(q);
    const double length = std::trunc(double(std::sqrt(x * x + y * y)));
    return length < 21474836.0 ? length * 100.0 / 65536.0 : 32767.999267578125;
}

} // namespace

double PlayerLegacy::displayProperty(SObject* node, int32_t index) {
    if (!node) return 0;
    switch (index) {
    case kPropX:
    case kPropY: {
        // A text field reads where its text starts.
        SRECT origin;
        if (node->kind == kEditTextChar && node->textOrigin(origin) && !origin.isEmpty()) {
            SPOINT at;
            node->matrix.transformPoint(SPOINT{origin.xmin, origin.ymin}, at);
            return (index == kPropX ? at.x : at.y) / 20.0;
        }
        return (index == kPropX ? node->matrix.tx : node->matrix.ty) / 20.0;
    }
    case kPropXScale:
    case kPropYScale: {
        if (!inLegacyCode(&player_)) return index == kPropXScale ? node->xScale : node->yScale;
        const MATRIX::Fixed t = legacyMatrixTerms(node->matrix, editsInFloat(&player_));
        return index == kPropXScale ? legacyScaleOf(t.a, t.b) : legacyScaleOf(t.c, t.d);
    }
    case kPropAlpha: {
        const SObjectAuxiliaryData* aux = node->auxRead();
        return (aux ? aux->colorTransform.aMul : 256) * 100.0 / 256.0;
    }
    case kPropVisible:
        return (node->flags & kNodeVisible) ? 1 : 0;
    case kPropWidth:
    case kPropHeight: {
        const SRECT bounds = node->boundsInSpace(false, false, false);
        if (bounds.isEmpty()) return 0;
        return (index == kPropWidth ? double(bounds.xmax) - bounds.xmin : double(bounds.ymax) - bounds.ymin) /
               20.0;
    }
    case kPropRotation: {
        if (inLegacyCode(&player_)) {
            const MATRIX::Fixed t = legacyMatrixTerms(node->matrix, editsInFloat(&player_));
            return fixedAtan2Degrees(t.b, t.a, 16, 16) / 65536.0;
        }
        double degrees = safeFmod(node->rotation, 360);
        if (degrees > 180)
            degrees -= 360;
        else if (degrees < -180)
            degrees += 360;
        return degrees;
    }
    case kPropXMouse:
    case kPropYMouse: {
        // The pointer is kept in the view's pixels.
        SPOINT at{player_.mouseInput().state().last.x * 20, player_.mouseInput().state().last.y * 20};
        player_.coordinates().globalToLocalPoint(node, at, 1);
        return (index == kPropXMouse ? at.x : at.y) / 20.0;
    }
    default:
        return index >= 22 && index <= 25 ? 0 : 1;
    }
}

SObject* PlayerLegacy::rootNodeFor(int32_t mode, const SecurityContext* context) {
    if (!context) context = player_.security_.currentContext();
    if (!context && player_.rootMovie_) context = player_.rootMovie_->securityContext();
    SObject* stageRoot = player_.stage_ ? player_.stage_->root() : nullptr;
    if (!stageRoot) return nullptr;
    // A level's node belongs to the context of its timeline's root object.
    SObject* levelZero = nullptr;
    for (SObject* level = stageRoot->firstChild; level; level = level->nextSibling) {
        if (level->depth == 0) levelZero = level;
        if (context && level->timeline && level->timeline->rootSecurityContext() == context) return level;
    }
    return mode == 1 ? levelZero : nullptr;
}

void PlayerLegacy::rootAndParentFor(DisplayList* list, SObject*& root, SObject*& parent,
                                    const SecurityContext* context, int32_t mode) {
    SObject* listRoot = list ? list->root() : nullptr;
    root = rootNodeFor(mode, context);
    parent = root ? root->parent : nullptr;
    if (!root) root = listRoot;
    if (!parent) parent = listRoot;
}

bool PlayerLegacy::targetPathOf(std::string& out, DisplayTimeline* timeline, char separator, int32_t mode) {
    // Paths are built fresh each time, and nodes carry no lock-root mark:
    // both modes walk the same nodes.
    (void)mode;
    out.clear();
    if (!timeline) return false;
    const bool slash = separator == '/';
    SObject* node = timeline->rootNode();
    auto levelText = [&](int32_t level) {
        return level == kGlobalLevel ? std::string("_global") : "_level" + std::to_string(level);
    };
    if (!node) {
        out = slash && timeline->depth() == 0 ? "/" : levelText(timeline->depth());
        return true;
    }
    SObject* root = nullptr;
    SObject* parent = nullptr;
    rootAndParentFor(node->displayList() ? node->displayList() : player_.stage_, root, parent, nullptr, 0);
    SObject* stageRoot = player_.stage_ ? player_.stage_->root() : nullptr;
    SObject* path[kMaxPathDepth];
    int32_t count = 0;
    SObject* last = nullptr;
    // Up to the context's root node, which the path holds.
    for (SObject* n = node; n && n != parent && n != stageRoot && count < kMaxPathDepth; n = n->parent) {
        last = n;
        path[count++] = n;
    }
    std::string prefix;
    if (last && stageRoot && last->parent == stageRoot) {
        // A level: its node is no part of the path.
        if (count > 0 && path[count - 1] == last) --count;
        if (!(slash && last->depth == 0)) prefix = levelText(last->depth);
    } else if (!slash) {
        prefix = "_root";
    }
    out = prefix;
    for (int32_t i = count - 1; i >= 0; --i) {
        out += separator;
        const ScriptAtom name = ScriptAtom::fromWord(path[i]->name);
        out += name.isStringLike() ? atomToText(name) : std::string("?");
    }
    if (out.empty()) out = slash ? "/" : "_root";
    return true;
}

void PlayerLegacy::assignInstanceName(SObject* node) {
    if (!node) return;
    const uintptr_t name = player_.displayHost_.nameToAtom(
        "instance" + std::to_string(player_.displayHost_.nextInstanceNumber()));
    HXgc::GC::collectorOf(node)->barrierStoreAtom(node, &node->name, name);
    node->flags |= kGeneratedName;
}

} // namespace player
