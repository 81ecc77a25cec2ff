#include "player/render/soft/vector/GraphicsReadback.h"

#include "player/render/soft/vector/EdgeChainer.h"
#include "player/render/soft/vector/ReadbackNode.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

constexpr int kReportingAccess = 1;

void collectReadable(SecurityContext* caller, ReadbackNode& node, ReadbackOutput& output,
                     const MATRIX& matrix, const ColorTransform& transform, bool recursive) {
    if (!(node.stateFlags() & ReadbackNode::kVisibleFlag)) return;
    node.setReadbackMode(true);
    node.freeContent();
    node.buildEdges(matrix, transform);
    if (const REdge* edges = node.edgeList()) {
        EdgeChainer chainer(matrix, output);
        chainer.load(edges, node.fillList());
        chainer.run();
    }
    if (!recursive) return;
    for (int32_t i = 0; i < node.childCount(); ++i) {
        ReadbackNode* child = node.childAt(i);
        if (!child || !SecurityContext::canAccess(caller, child->securityContext(), kReportingAccess))
            continue;
        MATRIX own = child->matrix(), parent = matrix, combined;
        MATRIX::concat(own, parent, combined);
        ColorTransform colours;
        ColorTransform::concatInto(colours, transform, child->colorTransform());
        collectReadable(caller, *child, output, combined, colours, true);
    }
}

} // namespace

namespace GraphicsReadback {

bool collect(SecurityContext* caller, ReadbackNode& node, ReadbackOutput& output, const MATRIX& matrix,
             const ColorTransform& transform, bool recursive) {
    // The node asked for is checked like its children.
    if (!SecurityContext::canAccess(caller, node.securityContext(), kReportingAccess)) return false;
    collectReadable(caller, node, output, matrix, transform, recursive);
    return true;
}

void releaseNode(ReadbackNode& node, bool recursive) {
    node.setReadbackMode(false);
    if (!recursive) return;
    for (int32_t i = 0; i < node.childCount(); ++i)
        if (ReadbackNode* child = node.childAt(i)) releaseNode(*child, true);
}

} // namespace GraphicsReadback

} // namespace player
