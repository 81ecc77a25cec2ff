// What a display object's script Matrix3D and PerspectiveProjection see of
// its display node: the node's 3D record and local matrix, its projection
// record and the view of its display list. One lives in every display
// object; a bound matrix or projection keeps that object alive.
#pragma once

#include "api/geom/Matrix3DClass.h"
#include "api/geom/PerspectiveProjectionClass.h"

namespace player {
class SObject;
}

namespace qvmplus {

class DisplayObject;

class DisplayNodeOwner : public Matrix3DOwner, public PerspectiveOwner {
public:
    explicit DisplayNodeOwner(DisplayObject* object) : object_(object) {}
    DisplayNodeOwner(const DisplayNodeOwner&) = delete;
    DisplayNodeOwner& operator=(const DisplayNodeOwner&) = delete;

    // ---- Matrix3DOwner
    bool has3DRecord() override;
    player::Matrix3D* coreMatrix() override;
    void coreMatrixChanged() override;

    // ---- PerspectiveOwner
    player::PerspectiveRecord* projectionRecord() override;
    bool viewArea(int32_t& widthTwips, int32_t& heightTwips) override;
    float sampleFactor() override;
    player::MATRIX viewMatrix() override;
    void invalidate() override;

    // The same view of any node: its display list's stage area in twips
    // (false without one), its view matrix with the linear part in
    // pixels, and a record brought up to date for them.
    static bool viewAreaOf(const player::SObject* node, int32_t& widthTwips, int32_t& heightTwips);
    static player::MATRIX viewMatrixOf(const player::SObject* node);
    static void refreshRecord(const player::SObject* node, player::PerspectiveRecord& record);

private:
    player::SObject* node() const;

    DisplayObject* object_;
};

} // namespace qvmplus
