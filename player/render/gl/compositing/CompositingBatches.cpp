// Batched draws: solid fills, their extruded strokes and gradient fills of
// meshes appended to open batches, each batch one GL draw of client arrays
// whose vertices carry what the draws' uniforms would have given.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/display/CharacterRecord.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/raster/LayerRecord.h"

namespace player {

namespace {

// Floats a vertex holds, by batch kind: the point, then
//   solid:    model (4), offset (2), colour (4);
//   stroke:   offset direction (2), model (4), offset (2), colour (4),
//             normal matrix (4), half width, snap and factor (3);
//   gradient and bitmap: model (4), offset (2), texture unit (1),
//             texture matrix (16).
constexpr int32_t kVertexFloats[4] = {12, 21, 25, 25};
// The attributes each kind reads, a bit an index.
constexpr uint32_t kBatchAttributes[4] = {0x1D, 0x7F, 0xFF, 0xFF};
constexpr int32_t kMaxBatchVertices = 65535;

FMATRIX floatsOf(const MATRIX& m) {
    FMATRIX f;
    m.toFloat(f);
    return f;
}

} // namespace

bool GLCompositingContext::selectBatchedFill(const ProgramKey& plain, uint32_t flags, int32_t mode,
                                             int32_t strokeKind, const GPUFill& fill,
                                             const GpuStrokeStyle* stroke, const GpuRenderState& state,
                                             uint32_t colour) {
    const bool gradient = fill.kind == GPUFill::kGradient;
    const bool bitmap = fill.kind == GPUFill::kBitmap;
    const ProgramKey key =
        gradient ? ProgramKey::make(ProgramKey::kGradientFill, flags | ProgramKey::kBatched, mode, this,
                                    strokeKind, static_cast<const GPUGradientFill&>(fill).gradient.type)
                 : ProgramKey::make(bitmap ? ProgramKey::kBitmapFill : ProgramKey::kSolidFill,
                                    flags | ProgramKey::kBatched, mode, this, strokeKind);
    GLProgram* program = findProgram(key);
    if (!program) {
        // Built once; building touches the GL, so what is open goes first.
        program = buildFillProgram(key);
        if (!program) return false;
    }
    PendingFill& p = pending_;
    p.plainKey = plain;
    p.gradient = nullptr;
    p.rampTransformed = 0;
    p.program = program;
    p.key = key;
    p.mode = mode;
    const FMATRIX m = floatsOf(state.matrix);
    p.model[0] = m.a;
    p.model[1] = m.b;
    p.model[2] = m.c;
    p.model[3] = m.d;
    p.offset[0] = float(state.matrix.tx);
    p.offset[1] = float(state.matrix.ty);
    p.offset[2] = 0;
    p.offset[3] = 1;
    // Two draws whose boxes lie more than a pixel apart share no pixel: the
    // samples a draw covers lie within its box, and a pixel's within it.
    // Past half a pixel a side, a quarter for the rounding of the GL's own
    // transform.
    p.margin = 0.75f * float(aaFactor_);
    if (bitmap) {
        if (!selectBatchedBitmap(const_cast<GPUBitmapFill&>(static_cast<const GPUBitmapFill&>(fill)), state))
            return false;
    } else if (gradient) {
        const auto& g = static_cast<const GPUGradientFill&>(fill);
        hostgl::GlContext* raw = owner_ ? owner_->compositingGL() : nullptr;
        // A device whose textures are shorter than the ramp texture draws
        // its gradients unbatched.
        if (!raw || (maxTextureSize_ > 0 && maxTextureSize_ < RampAtlas::kRows)) return false;
        const bool transformed = state.colorTransform.flags != 0;
        const ColorTransform& ct = transformed ? state.colorTransform : identityTransform_;
        // The ramp's row in the texture of its wrap, the batch binding that
        // texture when it is drawn. With every row sampled by the open
        // batches, those go first.
        const int32_t wrap = RampAtlas::wrapOf(g.gradient.spread);
        RampAtlas::Row row;
        RampAtlas::Found found = rampAtlas_.find(*raw, g.gradient, ct, wrap, batchFlush_, row);
        if (found == RampAtlas::Found::kFull) {
            flushBatches();
            found = rampAtlas_.find(*raw, g.gradient, ct, wrap, batchFlush_, row);
        }
        if (found != RampAtlas::Found::kRow) return false;
        p.kind = kBatchGradient;
        p.ramp = row.texture;
        p.gradient = &g.gradient;
        p.rampTransformed = transformed ? 1 : 0;
        p.rampTransform = ct;
        p.rampWrap = wrap;
        p.rampIndex = row.index;
        p.rampRow = row.coordinate;
        p.wrap = RampAtlas::wrapMode(wrap);
        AffineMap inverse;
        FMATRIX::invert(gradientMap(g, state.matrix, false), inverse);
        affineToMatrix4(inverse, p.textureMatrix);
        // The row rides in the matrix's unused z translation.
        p.textureMatrix[14] = row.coordinate;
    } else {
        p.kind = strokeKind == ProgramKey::kExtruded ? kBatchStroke : kBatchSolid;
        solidColorUniform(colour, p.colour);
        if (p.kind == kBatchStroke) {
            const StrokeValues v = strokeValues(state.matrix, *stroke, aaFactor_);
            std::copy(v.normal, v.normal + 4, p.normalMatrix);
            p.stroke[0] = v.half;
            p.stroke[1] = v.snap;
            p.stroke[2] = v.factor;
            // The sides go out by the half width, then at most a subpixel
            // and a half onto whole subpixels.
            p.margin += v.half + 1.5f * v.factor;
        }
    }
    p.active = 1;
    return true;
}

void GLCompositingContext::selectPendingFill() {
    pending_.active = 0;
    const PendingFill& p = pending_;
    GLProgram* program = selectProgram(p.plainKey);
    if (!program) return;
    setViewTransform(*program);
    program->setUniform4fv("u_modelTransform", p.model, 1);
    program->setUniform4fv("u_modelOffset", p.offset, 1);
    if (p.kind == kBatchGradient || p.kind == kBatchBitmap) {
        program->setUniformMatrix4("u_textureMatrix", p.textureMatrix, 1);
        if (hostgl::GlContext* g = gl()) {
            g->ActiveTexture(hostgl::kTexture0);
            if (p.kind == kBatchGradient) {
                // The plain program samples a ramp texture of its own.
                // A ramp that cannot be made leaves the fill without its
                // colours, as a plain selection does.
                GradientRamp* ramp = findRamp(*p.gradient, p.rampTransformed ? &p.rampTransform : nullptr);
                if (ramp && ramp->bind(*g, 0, 2)) {
                    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(p.wrap));
                    g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(p.wrap));
                }
            } else {
                // A bitmap's texture already has its filter and wraps at
                // its edges (a repeat is the program's).
                g->BindTexture(hostgl::kTexture2D, p.ramp);
            }
        }
    } else {
        program->setUniform4fv("u_solidColor", p.colour, 1);
        if (p.kind == kBatchStroke) {
            program->setUniform4fv("u_normalMatrix", p.normalMatrix, 1);
            program->setUniform1f("u_halfStrokeWidth", p.stroke[0]);
            program->setUniform2f("u_strokeSnap", p.stroke[1], p.stroke[2]);
        }
    }
    setBlendMode(p.mode);
}

bool GLCompositingContext::batchTriangles(const float* positions, const float* offsets, int32_t pointCount,
                                          const uint32_t* indices, int32_t indexCount, uint64_t pointsStamp,
                                          uint64_t indicesStamp) {
    if (!pending_.active || stencilFillMode_ != 0 || depthLayer_ || maskCapture_) return false;
    const PendingFill& p = pending_;
    if (!positions || !indices || indexCount <= 0 || pointCount <= 0 || indexCount > kMaxBatchVertices ||
        (p.kind == kBatchStroke) != (offsets != nullptr))
        return false;
    if (skipDraws_) return true;
    RenderTargetState* target = currentTarget();
    if (!target) return false;
    // Clears asked for before this draw go before it (and after what the
    // open batches hold).
    applyPendingClears();

    // In a frame a draw that the kept run at this place asked for at the
    // same place appends nothing: the kept batches hold what it would.
    const bool keeping = inFrame_ != 0;
    KeptDrawValues values;
    if (keeping) {
        if (runState_ == kRunNone) beginRun(*target, true);
        keptValuesOf(values, pointCount, indexCount, pointsStamp, indicesStamp, target->currentDepth);
        while (runState_ == kRunComparing) {
            const KeptRun& run = keptRuns_[runIndex_];
            if (runMatched_ < run.draws.size()) {
                if (sameKeptDraw(run, runMatched_, values, positions, offsets, indices)) {
                    if (p.kind == kBatchGradient) rampAtlas_.mark(p.rampWrap, p.rampIndex, batchFlush_);
                    ++runMatched_;
                    ++batchedDraws_;
                    ++keptDraws_;
                    return true;
                }
                resumeRun(target);
                break;
            }
            // Every draw of the kept run came again, and more follow. Where
            // the kept run's batches were drawn because all were open, this
            // frame's are too, and the next run is compared; else what
            // ended it (a program built, a texture made) did not come again
            // and the draws join its batches as they would have.
            if (!run.full) {
                resumeRun(target);
                break;
            }
            flushBatches();
            beginRun(*target, true);
        }
    }

    // The points the triangles use, each once, and their box in world units.
    beginPointSet(pointCount);
    int32_t used = 0;
    DrawBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    const float a = p.model[0], b = p.model[1], c = p.model[2], d = p.model[3];
    for (int32_t i = 0; i < indexCount; ++i) {
        const uint32_t k = indices[i];
        if (k >= uint32_t(pointCount)) return false;
        if (!addToPointSet(k, used)) continue;
        const float x = positions[2 * k], y = positions[2 * k + 1];
        const float wx = x * a + y * c + p.offset[0], wy = y * d + x * b + p.offset[1];
        box.x0 = std::min(box.x0, wx);
        box.x1 = std::max(box.x1, wx);
        box.y0 = std::min(box.y0, wy);
        box.y1 = std::max(box.y1, wy);
    }
    if (!(box.x0 <= box.x1) || !(box.y0 <= box.y1)) return false;
    box.x0 -= p.margin;
    box.y0 -= p.margin;
    box.x1 += p.margin;
    box.y1 += p.margin;

    // The latest batch of the same program, blend mode and depth that has
    // room takes the draw, unless a draw of a later batch overlaps it: the
    // boxes drawn so far are kept in a grid of cells over the target.
    const float depth = target->currentDepth;
    if (gridCells_.empty() || gridUnit_ == 0) startGrid(*target);
    int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    gridSpan(box, cx0, cy0, cx1, cy1);
    DrawBatch* into = nullptr;
    int32_t unit = -1;
    size_t intoIndex = 0;
    for (size_t i = openBatches_; i-- > 0;) {
        DrawBatch& batch = batches_[i];
        if (batch.program != p.program || batch.mode != p.mode || batch.depth != depth ||
            batch.vertexCount + used > kMaxBatchVertices)
            continue;
        if (p.kind == kBatchGradient || p.kind == kBatchBitmap) {
            uint32_t* end = batch.ramps + batch.rampCount;
            uint32_t* found = std::find(batch.ramps, end, p.ramp);
            if (found != end && batch.wraps[found - batch.ramps] == p.wrap)
                unit = int32_t(found - batch.ramps);
            else if (found != end || batch.rampCount == kBatchRampUnits)
                continue;
        }
        into = &batch;
        intoIndex = i;
        break;
    }
    if (into) {
        for (int32_t cy = cy0; cy <= cy1 && into; ++cy)
            for (int32_t cx = cx0; cx <= cx1; ++cx) {
                bool blocked = false;
                for (const GridEntry& e : gridCells_[size_t(cy * gridColumns_ + cx)])
                    if (e.batch > intoIndex && batches_[e.batch].boxes[e.box].overlaps(box)) {
                        blocked = true;
                        break;
                    }
                if (blocked) {
                    into = nullptr;
                    unit = -1;
                    break;
                }
            }
    }
    if (!into) {
        if (openBatches_ == kOpenBatches) {
            if (keeping && runState_ == kRunRecording) keptRuns_[runIndex_].full = 1;
            flushBatches();
            startGrid(*target);
            if (keeping) beginRun(*target, false);
        }
        if (batches_.size() <= openBatches_) batches_.emplace_back();
        intoIndex = openBatches_;
        into = &batches_[openBatches_++];
        into->program = p.program;
        into->key = p.key;
        into->kind = p.kind;
        into->mode = p.mode;
        into->depth = depth;
        into->vertexCount = 0;
        into->floatCount = 0;
        into->indexCount = 0;
        into->rampCount = 0;
        into->boxes.clear();
    }
    into->uploaded = 0;
    if ((p.kind == kBatchGradient || p.kind == kBatchBitmap) && unit < 0) {
        unit = into->rampCount++;
        into->ramps[unit] = p.ramp;
        into->wraps[unit] = p.wrap;
    }

    // The vertices: each used point with the draw's values.
    const int32_t floats = kVertexFloats[p.kind];
    // The storage is kept from batch to batch and grows, so that no frame
    // fills it before writing it.
    const size_t start = into->floatCount;
    into->floatCount += size_t(used) * size_t(floats);
    if (into->vertices.size() < into->floatCount)
        into->vertices.resize(std::max(into->floatCount, 2 * into->vertices.size()));
    float* out = into->vertices.data() + start;
    for (int32_t i = 0; i < indexCount; ++i) {
        const uint32_t k = indices[i];
        if (pointStamps_[k] != pointStamp_) continue;
        // Written once: the stamp moves past it.
        pointStamps_[k] = pointStamp_ - 1;
        float* v = out + size_t(pointSlots_[k]) * size_t(floats);
        *v++ = positions[2 * k];
        *v++ = positions[2 * k + 1];
        if (p.kind == kBatchStroke) {
            *v++ = offsets[2 * k];
            *v++ = offsets[2 * k + 1];
        }
        v = std::copy(p.model, p.model + 4, v);
        v = std::copy(p.offset, p.offset + 2, v);
        if (p.kind == kBatchGradient || p.kind == kBatchBitmap) {
            *v++ = float(unit);
            std::copy(p.textureMatrix, p.textureMatrix + 16, v);
            continue;
        }
        v = std::copy(p.colour, p.colour + 4, v);
        if (p.kind == kBatchStroke) {
            v = std::copy(p.normalMatrix, p.normalMatrix + 4, v);
            std::copy(p.stroke, p.stroke + 3, v);
        }
    }
    const uint16_t base = uint16_t(into->vertexCount);
    const size_t first = into->indexCount;
    into->indexCount += size_t(indexCount);
    if (into->indices.size() < into->indexCount)
        into->indices.resize(std::max(into->indexCount, 2 * into->indices.size()));
    uint16_t* list = into->indices.data() + first;
    for (int32_t i = 0; i < indexCount; ++i) list[i] = uint16_t(base + pointSlots_[indices[i]]);
    into->vertexCount += used;
    gridInsert(box, uint32_t(intoIndex), uint32_t(into->boxes.size()));
    into->boxes.push_back(box);
    if (keeping) recordKeptDraw(values, positions, offsets, indices, intoIndex);
    // Its row is sampled when this flush sends the batch, whichever flush
    // the selection found it in.
    if (p.kind == kBatchGradient) rampAtlas_.mark(p.rampWrap, p.rampIndex, batchFlush_);
    ++batchedDraws_;
    return true;
}

void GLCompositingContext::gridInsert(const DrawBox& box, uint32_t batch, uint32_t index) {
    int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    gridSpan(box, cx0, cy0, cx1, cy1);
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            std::vector<GridEntry>& cell = gridCells_[size_t(cy * gridColumns_ + cx)];
            if (cell.empty()) touchedCells_.push_back(uint32_t(cy * gridColumns_ + cx));
            cell.push_back(GridEntry{batch, index});
        }
}

// ---- Kept runs

void GLCompositingContext::beginRun(const RenderTargetState& target, bool compare) {
    if (runIndex_ >= keptRuns_.size()) keptRuns_.emplace_back();
    KeptRun& run = keptRuns_[runIndex_];
    runMatched_ = 0;
    runShape_ = 0;
    if (compare && !run.draws.empty() && run.bounds == target.bounds && run.aaFactor == aaFactor_) {
        runState_ = kRunComparing;
        return;
    }
    run.bounds = target.bounds;
    run.aaFactor = aaFactor_;
    run.full = 0;
    run.draws.clear();
    run.floats.clear();
    run.indices.clear();
    run.shapes.clear();
    runState_ = kRunRecording;
}

void GLCompositingContext::keptValuesOf(KeptDrawValues& v, int32_t pointCount, int32_t indexCount,
                                        uint64_t pointsStamp, uint64_t indicesStamp, float depth) const {
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    const PendingFill& p = pending_;
    v.key = p.key;
    v.program = p.program;
    // With stamps the points a draw uses are named, however many the mesh
    // appended since; without, all of them are compared.
    const bool stamped = pointsStamp != 0 && indicesStamp != 0;
    v.pointsStamp = stamped ? pointsStamp : 0;
    v.indicesStamp = stamped ? indicesStamp : 0;
    v.pointCount = stamped ? 0 : pointCount;
    v.indexCount = indexCount;
    v.kind = p.kind;
    v.mode = p.mode;
    v.depth = depth;
    v.margin = p.margin;
    std::copy(p.model, p.model + 4, v.model);
    std::copy(p.offset, p.offset + 2, v.offset);
    if (p.kind == kBatchGradient || p.kind == kBatchBitmap) {
        std::copy(p.textureMatrix, p.textureMatrix + 16, v.textureMatrix);
        v.ramp = p.ramp;
        v.wrap = p.wrap;
        v.rampRow = p.kind == kBatchGradient ? p.rampRow : 0;
        return;
    }
    std::copy(p.colour, p.colour + 4, v.colour);
    if (p.kind == kBatchStroke) {
        std::copy(p.normalMatrix, p.normalMatrix + 4, v.normalMatrix);
        std::copy(p.stroke, p.stroke + 3, v.stroke);
    }
}

bool GLCompositingContext::sameKeptDraw(const KeptRun& run, size_t at, const KeptDrawValues& v,
                                        const float* positions, const float* offsets,
                                        const uint32_t* indices) const {
    const KeptDraw& d = run.draws[at];
    if (std::memcmp(&d.values, &v, sizeof v) != 0) return false;
    if (v.pointsStamp != 0) return true;
    // The caller's arrays: their contents, bit for bit.
    const size_t floats = 2 * size_t(v.pointCount);
    const float* kept = run.floats.data() + (at ? run.draws[at - 1].floatsEnd : 0);
    const uint32_t* keptIndices = run.indices.data() + (at ? run.draws[at - 1].indicesEnd : 0);
    if (std::memcmp(kept, positions, floats * sizeof(float)) != 0) return false;
    if (offsets && std::memcmp(kept + floats, offsets, floats * sizeof(float)) != 0) return false;
    return std::memcmp(keptIndices, indices, size_t(v.indexCount) * sizeof(uint32_t)) == 0;
}

void GLCompositingContext::recordKeptDraw(const KeptDrawValues& v, const float* positions,
                                          const float* offsets, const uint32_t* indices, size_t batch) {
    KeptRun& run = keptRuns_[runIndex_];
    if (v.pointsStamp == 0) {
        const size_t floats = 2 * size_t(v.pointCount);
        run.floats.insert(run.floats.end(), positions, positions + floats);
        if (offsets) run.floats.insert(run.floats.end(), offsets, offsets + floats);
        run.indices.insert(run.indices.end(), indices, indices + v.indexCount);
    }
    KeptDraw& d = run.draws.emplace_back();
    d.values = v;
    d.gradient = pending_.gradient;
    d.rampTransformed = pending_.rampTransformed;
    d.floatsEnd = uint32_t(run.floats.size());
    d.indicesEnd = uint32_t(run.indices.size());
    const DrawBatch& b = batches_[batch];
    d.batch = uint32_t(batch);
    d.openBatches = uint32_t(openBatches_);
    d.boxes = uint32_t(b.boxes.size());
    d.vertexCount = b.vertexCount;
    d.rampCount = b.rampCount;
    d.floatCount = b.floatCount;
    d.indexCount = b.indexCount;
}

void GLCompositingContext::resumeRun(const RenderTargetState* target) {
    KeptRun& run = keptRuns_[runIndex_];
    const size_t matched = runMatched_;
    // The kept batches become the open ones, cut back to what the matched
    // draws appended (they append in order, so that is a prefix of each);
    // a batch cut back draws rightly from buffers that hold more.
    batches_.swap(run.batches);
    openBatches_ = matched ? run.draws[matched - 1].openBatches : 0;
    for (size_t i = 0; i < matched; ++i) {
        const KeptDraw& d = run.draws[i];
        DrawBatch& b = batches_[d.batch];
        b.vertexCount = d.vertexCount;
        b.floatCount = d.floatCount;
        b.indexCount = d.indexCount;
        b.rampCount = d.rampCount;
        b.boxes.resize(d.boxes);
    }
    if (target) {
        startGrid(*target);
        for (size_t i = 0; i < openBatches_; ++i)
            for (size_t k = 0; k < batches_[i].boxes.size(); ++k)
                gridInsert(batches_[i].boxes[k], uint32_t(i), uint32_t(k));
    }
    run.draws.resize(matched);
    while (!run.shapes.empty() && run.shapes.back().firstDraw + run.shapes.back().drawCount > matched)
        run.shapes.pop_back();
    run.floats.resize(matched ? run.draws[matched - 1].floatsEnd : 0);
    run.indices.resize(matched ? run.draws[matched - 1].indicesEnd : 0);
    run.full = 0;
    runState_ = kRunRecording;
}

bool GLCompositingContext::keptShapeValuesOf(KeptShapeValues& v, const CharacterRecord* record,
                                             const ShapeMeshGroup* group, const MATRIX& matrix,
                                             const ColorTransform& transform, const LayerRecord* blends,
                                             bool smoothBitmaps, int32_t contentVersion,
                                             const Scale9Record* grid) const {
    if (grid || (blends && blends->depth != 0) || !inFrame_ || !batching_ || skipDraws_ ||
        stencilFillMode_ != 0 || depthLayer_ || maskCapture_)
        return false;
    const RenderTargetState* target = currentTarget();
    if (!target) return false;
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    v.record = record;
    v.group = group;
    size_t n = 0;
    for (const ShapeMesh* mesh = group->first; mesh; mesh = mesh->next) {
        if (n == 4) return false;
        v.stamps[n++] = mesh->pointsStamp;
    }
    v.matrix = matrix;
    v.colours = transform;
    v.depth = target->currentDepth;
    v.variant = meshVariant();
    v.smoothBitmaps = smoothBitmaps ? 1 : 0;
    v.contentVersion = contentVersion;
    v.deviceClass = switches().deviceClass;
    return true;
}

bool GLCompositingContext::keptShapeDrawn(const KeptShapeValues& v, const ColorTransform& transform) {
    if (runState_ == kRunNone) {
        // A run begins here when the kept run at this place may answer.
        const RenderTargetState* target = currentTarget();
        if (!target || runIndex_ >= keptRuns_.size() || keptRuns_[runIndex_].draws.empty()) return false;
        beginRun(*target, true);
    }
    if (runState_ != kRunComparing) return false;
    const KeptRun& run = keptRuns_[runIndex_];
    while (runShape_ < run.shapes.size() && run.shapes[runShape_].firstDraw < runMatched_) ++runShape_;
    if (runShape_ == run.shapes.size()) return false;
    const KeptShape& shape = run.shapes[runShape_];
    if (shape.firstDraw != runMatched_ || std::memcmp(&shape.values, &v, sizeof v) != 0) return false;
    // The ramps the walk would find: the same rows, still holding them.
    for (uint32_t i = shape.firstDraw; i < shape.firstDraw + shape.drawCount; ++i) {
        const KeptDraw& d = run.draws[i];
        if (d.values.kind == kBatchBitmap) return false;
        if (d.values.kind != kBatchGradient) continue;
        if (!d.gradient) return false;
        RampAtlas::Row row;
        if (!rampAtlas_.lookup(*d.gradient, d.rampTransformed ? transform : identityTransform_,
                               RampAtlas::wrapOf(d.gradient->spread), batchFlush_, row) ||
            row.texture != d.values.ramp || row.coordinate != d.values.rampRow)
            return false;
    }
    runMatched_ += shape.drawCount;
    batchedDraws_ += shape.drawCount;
    keptDraws_ += shape.drawCount;
    ++keptShapes_;
    ++runShape_;
    return true;
}

void GLCompositingContext::keepShape(const KeptShapeValues& v, size_t first) {
    KeptRun& run = keptRuns_[runIndex_];
    const size_t end = runState_ == kRunRecording ? run.draws.size() : runMatched_;
    if (end <= first) return;
    // In order of their draws, none sharing one.
    size_t at = run.shapes.size();
    if (runState_ == kRunComparing) {
        while (runShape_ < run.shapes.size() && run.shapes[runShape_].firstDraw < first) ++runShape_;
        at = runShape_;
        if (at < run.shapes.size() && run.shapes[at].firstDraw < end) return;
        if (at > 0 && run.shapes[at - 1].firstDraw + run.shapes[at - 1].drawCount > first) return;
    } else if (at > 0 && run.shapes[at - 1].firstDraw + run.shapes[at - 1].drawCount > first) {
        return;
    }
    KeptShape shape;
    shape.values = v;
    shape.firstDraw = uint32_t(first);
    shape.drawCount = uint32_t(end - first);
    run.shapes.insert(run.shapes.begin() + std::ptrdiff_t(at), shape);
    if (runState_ == kRunComparing) runShape_ = at + 1;
}

void GLCompositingContext::releaseBatchBuffers(std::vector<DrawBatch>& batches, hostgl::GlContext* g) {
    std::vector<uint32_t> names;
    for (DrawBatch& b : batches) {
        for (uint32_t* name : {&b.vertexBuffer, &b.indexBuffer})
            if (*name) {
                names.push_back(*name);
                *name = 0;
            }
        b.uploaded = 0;
    }
    if (names.empty()) return;
    // A name deleted may come back from GenBuffers: an array recorded
    // against it is not the new buffer's.
    for (AttributeRecord& a : attributes_)
        if (a.arrayBuffer != 0 && std::find(names.begin(), names.end(), a.arrayBuffer) != names.end())
            a = AttributeRecord{nullptr, 0, 0, 0, 0, 0, a.enabled};
    if (g) g->DeleteBuffers(int32_t(names.size()), names.data());
}

void GLCompositingContext::dropKeptRuns(size_t from, hostgl::GlContext* g) {
    for (size_t i = from; i < keptRuns_.size(); ++i) releaseBatchBuffers(keptRuns_[i].batches, g);
    if (from < keptRuns_.size()) keptRuns_.erase(keptRuns_.begin() + std::ptrdiff_t(from), keptRuns_.end());
}

void GLCompositingContext::startGrid(const RenderTargetState& target) {
    for (uint32_t cell : touchedCells_) gridCells_[cell].clear();
    touchedCells_.clear();
    // Cells of 32 pixels over the target's bounds, in world units. A box
    // past them is counted in the cells at the edge: boxes that overlap
    // still share a cell, so the grid only finds the boxes to compare.
    const SRECT& b = target.bounds;
    const float f = float(aaFactor_);
    gridUnit_ = 32.0f * f;
    gridX_ = float(b.xmin) * f;
    gridY_ = float(b.ymin) * f;
    gridColumns_ = std::max(1, (b.xmax - b.xmin + 31) / 32);
    gridRows_ = std::max(1, (b.ymax - b.ymin + 31) / 32);
    gridCells_.resize(size_t(gridColumns_) * size_t(gridRows_));
}

void GLCompositingContext::gridSpan(const DrawBox& box, int32_t& x0, int32_t& y0, int32_t& x1,
                                    int32_t& y1) const {
    auto cell = [this](float v, float origin, int32_t count) {
        const float c = std::floor((v - origin) / gridUnit_);
        return c < 0 ? 0 : c >= float(count) ? count - 1 : int32_t(c);
    };
    x0 = cell(box.x0, gridX_, gridColumns_);
    x1 = cell(box.x1, gridX_, gridColumns_);
    y0 = cell(box.y0, gridY_, gridRows_);
    y1 = cell(box.y1, gridY_, gridRows_);
}

void GLCompositingContext::flushBatches() {
    hostgl::GlContext* g = owner_ ? owner_->compositingGL() : nullptr;
    // No draw waits in a batch after this: every ramp row may be written.
    ++batchFlush_;
    if (runState_ == kRunComparing && runMatched_ == 0) {
        // A shape that looked for the kept run drew unbatched: the kept run
        // stays where it is for the batched draws that come.
        runState_ = kRunNone;
    } else if (runState_ == kRunComparing) {
        if (runMatched_ == keptRuns_[runIndex_].draws.size()) {
            // Every draw of the kept run was asked again, and no other:
            // its batches go as they are, from their buffers.
            KeptRun& run = keptRuns_[runIndex_];
            runState_ = kRunNone;
            ++runIndex_;
            std::vector<uint32_t> retired;
            retired.swap(retiredRamps_);
            if (g) {
                for (size_t i = 0; i < run.batchCount; ++i) {
                    drawBatch(*g, run.batches[i], true);
                    ++keptBatchesDrawn_;
                }
                endBatchDraws(*g);
            }
            if (g && !retired.empty()) g->DeleteTextures(int32_t(retired.size()), retired.data());
            return;
        }
        // Fewer draws than the kept run's: the first ones' batches go.
        resumeRun(nullptr);
    }
    const size_t open = openBatches_;
    const bool recording = runState_ == kRunRecording;
    runState_ = kRunNone;
    if (open == 0 && retiredRamps_.empty()) {
        if (recording) ++runIndex_;
        return;
    }
    // Closed first: what the draws below ask of the context draws at once.
    openBatches_ = 0;
    gridUnit_ = 0;
    // The ramps retired while the batches were open go once those batches
    // have drawn from them (a state change inside a batch's draw comes back
    // here and must find nothing to delete).
    std::vector<uint32_t> retired;
    retired.swap(retiredRamps_);
    if (g) {
        for (size_t i = 0; i < open; ++i) drawBatch(*g, batches_[i], recording);
        endBatchDraws(*g);
    }
    if (recording) {
        // Kept for the next frame; the storage it held takes the next batches.
        KeptRun& run = keptRuns_[runIndex_++];
        run.batches.swap(batches_);
        run.batchCount = open;
    }
    if (g && !retired.empty()) g->DeleteTextures(int32_t(retired.size()), retired.data());
}

void GLCompositingContext::drawBatch(hostgl::GlContext& g, DrawBatch& batch, bool buffered) {
    if (batch.indexCount == 0) return;
    // Not useProgram: that also drops the selection of a draw whose gl()
    // call is flushing these batches, which then goes out with this
    // batch's program.
    // A batch of one texture samples it without choosing among the units:
    // the same lookup, far less shading where the batch covers much.
    GLProgram* chosen = batch.program;
    if ((batch.kind == kBatchGradient || batch.kind == kBatchBitmap) && batch.rampCount == 1) {
        ProgramKey single = batch.key;
        single.features |= ProgramKey::kOneUnit;
        if (GLProgram* found = findProgram(single))
            chosen = found;
        else if (GLProgram* built = buildFillProgram(single))
            chosen = built;
    }
    if (chosen != currentProgram_) {
        chosen->use();
        currentProgram_ = chosen;
    }
    GLProgram& program = *chosen;
    setViewTransform(program);
    program.setUniform1f("u_screenDepth", batch.depth);
    setBlendMode(batch.mode);
    if (batch.kind == kBatchGradient || batch.kind == kBatchBitmap) {
        for (int32_t unit = 0; unit < batch.rampCount; ++unit) {
            g.ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
            // A ramp texture's wrap is its own, a bitmap's the program's.
            g.BindTexture(hostgl::kTexture2D, batch.ramps[unit]);
        }
        g.ActiveTexture(hostgl::kTexture0);
    }
    if (buffered) {
        if (!batch.vertexBuffer) g.GenBuffers(1, &batch.vertexBuffer);
        if (!batch.indexBuffer) g.GenBuffers(1, &batch.indexBuffer);
        buffered = batch.vertexBuffer != 0 && batch.indexBuffer != 0;
    }
    if (buffered) {
        bindArrayBuffer(batch.vertexBuffer);
        g.BindBuffer(hostgl::kElementArrayBuffer, batch.indexBuffer);
        elementBuffer_ = batch.indexBuffer;
        if (!batch.uploaded) {
            g.BufferData(hostgl::kArrayBuffer, intptr_t(batch.floatCount * sizeof(float)),
                         batch.vertices.data(), hostgl::kStaticDraw);
            g.BufferData(hostgl::kElementArrayBuffer, intptr_t(batch.indexCount * sizeof(uint16_t)),
                         batch.indices.data(), hostgl::kStaticDraw);
            batch.uploaded = 1;
        }
    } else {
        if (arrayBuffer_ != 0) bindArrayBuffer(0);
        // Client indices, not offsets into the last batch's buffer.
        if (elementBuffer_ != 0) {
            g.BindBuffer(hostgl::kElementArrayBuffer, 0);
            elementBuffer_ = 0;
        }
    }
    // The arrays of the last batch's kind that this kind does not read.
    for (uint32_t index = 1; index < uint32_t(kAttributes); ++index)
        if (!(kBatchAttributes[batch.kind] & (1u << index))) disableAttribute(index);
    const int32_t stride = kVertexFloats[batch.kind] * int32_t(sizeof(float));
    // Offsets into the buffer object, or addresses in client memory.
    const float* base = batch.vertices.data();
    auto v = [&](int32_t floats) -> const void* {
        if (buffered) return reinterpret_cast<const void*>(uintptr_t(floats) * sizeof(float));
        return base + floats;
    };
    setAttribute(0, 2, hostgl::kFloat, false, stride, v(0));
    switch (batch.kind) {
    case kBatchSolid:
        setAttribute(2, 4, hostgl::kFloat, false, stride, v(2));
        setAttribute(3, 2, hostgl::kFloat, false, stride, v(6));
        setAttribute(4, 4, hostgl::kFloat, false, stride, v(8));
        break;
    case kBatchStroke:
        setAttribute(1, 2, hostgl::kFloat, false, stride, v(2));
        setAttribute(2, 4, hostgl::kFloat, false, stride, v(4));
        setAttribute(3, 2, hostgl::kFloat, false, stride, v(8));
        setAttribute(4, 4, hostgl::kFloat, false, stride, v(10));
        setAttribute(5, 4, hostgl::kFloat, false, stride, v(14));
        setAttribute(6, 3, hostgl::kFloat, false, stride, v(18));
        break;
    default:
        setAttribute(2, 4, hostgl::kFloat, false, stride, v(2));
        setAttribute(3, 2, hostgl::kFloat, false, stride, v(6));
        setAttribute(1, 1, hostgl::kFloat, false, stride, v(8));
        for (int32_t column = 0; column < 4; ++column)
            setAttribute(4 + uint32_t(column), 4, hostgl::kFloat, false, stride, v(9 + 4 * column));
        break;
    }
    g.DrawElements(hostgl::kTriangles, int32_t(batch.indexCount), hostgl::kUnsignedShort,
                   buffered ? nullptr : batch.indices.data());
    ++batchesDrawn_;
}

void GLCompositingContext::endBatchDraws(hostgl::GlContext& g) {
    // The batches of one flush share their arrays' enables and bindings;
    // the draws after them find attribute 0 alone and no buffer bound.
    if (elementBuffer_ != 0) {
        g.BindBuffer(hostgl::kElementArrayBuffer, 0);
        elementBuffer_ = 0;
    }
    if (arrayBuffer_ != 0) bindArrayBuffer(0);
    for (uint32_t index = 1; index < uint32_t(kAttributes); ++index) disableAttribute(index);
}

} // namespace player
