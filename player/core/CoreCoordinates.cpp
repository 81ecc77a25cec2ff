// Mapping points between a display node's space, the stage and the view,
// one frame's legacy actions, the named broadcast and windows onto display
// lists.
#include <cmath>

#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/core/Window.h"
#include "player/core/WindowFactory.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/geometry/GeometryMath.h"

namespace player {

namespace {

// Content below this version maps nodes off any display list through the
// identity.
constexpr int32_t kDetachedMappingVersion = 9;

} // namespace

MATRIX PlayerCoordinates::nodeToStageMatrix(SObject* node) const {
    MATRIX m = MATRIX::identity(player_.displayHost().usesFloatMatrices());
    if (!node) return m;
    DisplayList* list = node->displayList();
    if (!list && player_.rootContentVersion() < kDetachedMappingVersion) return m;
    SObject* stageNode = list ? list->rootNode() : nullptr;
    // The node's matrix first, then each ancestor's, up to the stage node.
    for (SObject* n = node; n && n != stageNode; n = n->parent) {
        MATRIX own = n->matrix;
        MATRIX::concat(m, own, m);
    }
    return m;
}

SObject* PlayerCoordinates::nodeToPlaneMatrix(SObject* node, MATRIX& m) const {
    m = MATRIX::identity(player_.displayHost().usesFloatMatrices());
    if (!node) return nullptr;
    DisplayList* list = node->displayList();
    if (!list && player_.rootContentVersion() < kDetachedMappingVersion) return nullptr;
    SObject* stageNode = list ? list->rootNode() : nullptr;
    for (SObject* n = node; n && n != stageNode; n = n->parent) {
        // Off a display list nothing is projected: a 3D node maps flat.
        if (list && n->is3D()) return n;
        MATRIX own = n->matrix;
        MATRIX::concat(m, own, m);
    }
    return nullptr;
}

namespace {

void mapThrough(const MATRIX& m, double& x, double& y) {
    const double ux = x, uy = y;
    x = m.getA() * ux + m.getC() * uy + m.tx;
    y = m.getB() * ux + m.getD() * uy + m.ty;
}

// (x, y) through the inverse of m, in doubles; false when m is singular.
bool mapThroughInverse(const MATRIX& m, double& x, double& y) {
    const double a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    const double ux = x - m.tx, uy = y - m.ty;
    x = (d * ux - c * uy) / det;
    y = (a * uy - b * ux) / det;
    return true;
}

int32_t wholeTwips(double v) {
    return saturateToInt32(std::round(v));
}

} // namespace

void PlayerCoordinates::localToGlobalPoint(SObject* node, SPOINT& point, int toView) {
    MATRIX m;
    SObject* plane = nodeToPlaneMatrix(node, m);
    DisplayList* list = node ? node->displayList() : nullptr;
    if (plane) {
        // Into the plane's space in whole twips, projected to device
        // samples, back to the stage through the stage matrix and on to
        // the view when asked.
        SPOINT inPlane;
        m.transformPoint(point, inPlane);
        double x = 0, y = 0;
        if (plane->projectPointToDevice(inPlane.x, inPlane.y, 0, nullptr, x, y) &&
            mapThroughInverse(list->rootState.matrix, x, y)) {
            if (toView) mapThrough(list->viewMatrix(true), x, y);
            point = SPOINT{wholeTwips(x), wholeTwips(y)};
            return;
        }
        // A perspective that places nothing: the plane is taken flat.
        m = nodeToStageMatrix(node);
    }
    if (list && toView) {
        MATRIX view = list->viewMatrix(player_.displayHost().usesFloatMatrices());
        if (!view.isIdentity()) MATRIX::concat(m, view, m);
    }
    SPOINT out;
    m.transformPoint(point, out);
    point = out;
}

void PlayerCoordinates::globalToLocalPoint(SObject* node, SPOINT& point, int viaStage) {
    MATRIX m;
    SObject* plane = nodeToPlaneMatrix(node, m);
    DisplayList* list = node ? node->displayList() : nullptr;
    const bool floats = player_.displayHost().usesFloatMatrices();
    if (plane) {
        double x = point.x, y = point.y, lx = 0, ly = 0;
        if (viaStage && !mapThroughInverse(list->viewMatrix(true), x, y)) return;
        if (!plane->mapStagePointTo3DLocal(x / 20, y / 20, lx, ly)) return;
        const SPOINT onPlane{wholeTwips(lx * 20), wholeTwips(ly * 20)};
        MATRIX inverse;
        if (!m.invert(inverse, floats)) return;
        inverse.transformPoint(onPlane, point);
        return;
    }
    if (list && viaStage) {
        MATRIX view = list->viewMatrix(floats);
        if (!view.isIdentity()) MATRIX::concat(m, view, m);
    }
    MATRIX inverse;
    if (!m.invert(inverse, floats)) return;
    SPOINT out;
    inverse.transformPoint(point, out);
    point = out;
}

void PlayerCoordinates::globalToLocalPointFloat(SObject* node, FPOINT& point, int viaStage) {
    MATRIX walked;
    SObject* plane = nodeToPlaneMatrix(node, walked);
    DisplayList* list = node ? node->displayList() : nullptr;
    FPOINT in = point;
    if (plane) {
        double x = in.x, y = in.y, lx = 0, ly = 0;
        if (viaStage && !mapThroughInverse(list->viewMatrix(true), x, y)) return;
        if (!plane->mapStagePointTo3DLocal(x * 0.05, y * 0.05, lx, ly)) return;
        in = FPOINT{float(lx * 20), float(ly * 20)};
    } else if (list && viaStage) {
        MATRIX view = list->viewMatrix(player_.displayHost().usesFloatMatrices());
        if (!view.isIdentity()) MATRIX::concat(walked, view, walked);
    }
    FMATRIX m;
    walked.toFloat(m);
    FMATRIX inverse;
    if (!FMATRIX::invert(m, inverse)) return;
    point.x = inverse.a * in.x + inverse.c * in.y + inverse.tx;
    point.y = inverse.b * in.x + inverse.d * in.y + inverse.ty;
}

PlayerCoordinates& coordinatesOf(CorePlayer& player) {
    return player.coordinates();
}

bool PlayerLegacy::broadcastMessageNamed(ScriptObject* object, const char* message,
                                         const ScriptAtom* arguments, int32_t argumentCount,
                                         bool restricted) {
    return broadcastMessage(object, nameToAtom(message), arguments, argumentCount, restricted);
}

bool CorePlayer::runFrameActions(ScriptThread* timeline, int32_t frame) {
    if (!timeline || frame < 0) return false;
    if (timeline->queueFrameActions(frame) != 1) return false;
    legacy().runPendingActions();
    return true;
}

View* WindowFactory::createView(CorePlayer* player, DisplayList* list) {
    return player && list ? View::create(player, list) : nullptr;
}

Window* CorePlayer::createWindowForDisplayList(WindowFactory* factory, qvmplus::ScriptObject* windowObject,
                                               const WindowInitOptions* options, DisplayList* list,
                                               CorePlayer* player) {
    if (windowObject)
        if (PlayerQvmCore* core = qvmplus::playerCoreOf(windowObject); core && core->player())
            player = core->player();
    if (!player) player = this;
    if (!factory) factory = player->defaultWindowFactory();
    if (!factory || !list) return nullptr;
    View* view = factory->createView(player, list);
    if (!view) return nullptr;
    Window* window = factory->createWindow(player, view, options);
    if (!window) {
        // The list forgets the view that no window shows.
        view->detach();
        return nullptr;
    }
    window->view = view;
    if (windowObject) window->windowObject = windowObject;
    return window;
}

} // namespace player
