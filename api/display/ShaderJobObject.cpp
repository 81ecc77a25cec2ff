#include "api/display/ShaderJobObject.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "api/display/BitmapDataObject.h"
#include "api/display/ShaderObjects.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ShaderJobService.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/shader/ShaderExecution.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The job's buffer counts as the bitmaps' external memory of the collector.
constexpr int32_t kExternalBitmapMemory = 1;
constexpr uint64_t kHeapPageBytes = 4096;

// Whether the collector's heap has room for bytes more under its hard limit.
bool heapHasRoom(uint64_t bytes) {
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    if (!heap) return true;
    const uint32_t limit = heap->config().hardLimitPages;
    if (limit == HXgc::GCHeapConfig::kNoLimit) return true;
    return uint64_t(heap->totalHeapPages()) + (bytes + kHeapPageBytes - 1) / kHeapPageBytes <= limit;
}

struct ExecutionDeleter {
    void operator()(player::ShaderExecution* e) const { player::destroyShaderExecution(e); }
};

} // namespace

// One started job: its program, its output layout and buffer, and a pin on
// the script job until its completion.
class ScriptShaderJob final : public player::CollectedShaderJob {
public:
    ScriptShaderJob(ShaderJobObject* owner, player::ShaderProgramRef program, int32_t width, int32_t height,
                    int32_t rowBytes, uint32_t type, int32_t channels, uint8_t* buffer, size_t bytes,
                    HXgc::GC* gc)
        : CollectedShaderJob(height), program_(std::move(program)), width(width), height(height),
          rowBytes(rowBytes), type_(type), channels(channels), buffer(buffer), bytes_(bytes), gc_(gc),
          owner_(owner), pin_(owner) {}
    ~ScriptShaderJob() override {
        player::freeAligned(buffer);
        if (gc_) gc_->accountExternalFree(uint32_t(bytes_), kExternalBitmapMemory);
    }

    void runRows(int32_t first, int32_t end, int32_t) override {
        if (first >= end) return;
        player::ShaderImage images[player::kShaderImageCount];
        std::copy(program_.get()->inputs, program_.get()->inputs + player::kShaderImageCount, images);
        player::ShaderImage& out = images[0];
        out.width = uint16_t(width);
        out.height = uint16_t(end - first);
        out.format = player::ShaderImage::formatOf(type_, channels, rowBytes);
        out.pixels = buffer + int64_t(first) * rowBytes;
        std::unique_ptr<player::ShaderExecution, ExecutionDeleter> e(
            player::createShaderExecution(program_.get(), images, false));
        if (!e) return;
        player::ShaderSlot& s = e->slots[0];
        s.stepX = 1, s.stepY = 0, s.rowStepX = 0, s.rowStepY = 1;
        s.originX = s.originY = -0.5f;
        s.flags &= ~player::ShaderSlot::kAtCurrentPixel;
        e->cancel = &cancelled;
        // Output pixel (x, y) is evaluated at (x + 0.5, y + 0.5): groups of
        // four columns, then the last one to three; the rows are counted
        // once.
        const int32_t groups = width & ~3;
        const int32_t bpp = out.bytesPerPixel();
        if (groups > 0) {
            s.placeLanes(0.5f, float(first) + 0.5f);
            e->images[0].width = uint16_t(groups);
            e->progress = &rowsDone;
            e->run(groups, end - first, 4);
        }
        if (width > groups) {
            s.placeLanes(float(groups) + 0.5f, float(first) + 0.5f);
            e->images[0] = out;
            e->images[0].pixels += int64_t(groups) * bpp;
            e->images[0].width = uint16_t(width - groups);
            e->progress = groups > 0 ? nullptr : &rowsDone;
            e->run(width - groups, end - first, width - groups);
        }
    }

    void complete(bool announce) override { owner_->completeJob(*this, announce); }

    const player::ShaderProgramRef program_;
    const int32_t width, height, rowBytes;
    const uint32_t type_;
    const int32_t channels;
    uint8_t* const buffer;

private:
    const size_t bytes_;
    HXgc::GC* const gc_;
    ShaderJobObject* const owner_;
    ScriptObjectPin pin_;
};

ShaderJobObject::ShaderJobObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    target_ = nullObjectAtom;
}

ShaderJobObject::~ShaderJobObject() {
    shader_.clear();
    target_ = 0;
    bitmapTarget_.clear();
    byteArrayTarget_.clear();
    vectorTarget_.clear();
}

ScriptObject* ShaderJobObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ShaderJobObject)))
        ShaderJobObject(cls->ivtable(), cls->prototype());
}

bool ShaderJobObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        shader_.trace(gc);
        target_.trace(gc);
        bitmapTarget_.trace(gc);
        byteArrayTarget_.trace(gc);
        vectorTarget_.trace(gc);
    }
    return more;
}

void ShaderJobObject::set_shader(ShaderObject* value) {
    shader_ = value;
}

double ShaderJobObject::get_progress() {
    const int32_t rows = work_ ? work_->rowsDone.load(std::memory_order_relaxed) : rowsDone_;
    return double(rows) / double(height_);
}

void ShaderJobObject::cancel() {
    cancelled_ = 1;
    if (work_) work_->cancelRows();
}

void ShaderJobObject::start(bool waitForCompletion) {
    Toplevel* t = toplevel();
    if (started_) t->raiseOfClassIndex(Toplevel::kClassArgumentError, 2172);
    auto* shader = static_cast<ShaderObject*>(shader_.get());
    player::checkNullArgumentForObject(this, shader, "shader");
    if (!shader->dataObject()) t->raiseOfClassIndex(Toplevel::kClassArgumentError, 2171);
    const Atom target = target_.get();
    const bool none = atomIsNull(target) || target == undefinedAtom;
    player::checkNullArgumentForObject(this, none ? nullptr : this, "target");
    ScriptObject* object = atomIsObject(target) ? core()->atomToScriptObject(target) : nullptr;
    auto* bitmap = dynamic_cast<BitmapDataObject*>(object);
    auto* bytes = dynamic_cast<ByteArrayObject*>(object);
    auto* vector = dynamic_cast<DoubleVectorObject*>(object);
    if (!bitmap && !bytes && !vector)
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);

    int64_t rowBytes = 0;
    if (bitmap) {
        player::BitmapDataCore* store = bitmap->core();
        if (store) store->ensureOwnPixels();
        player::BitmapSurface* surface = store ? store->surface() : nullptr;
        if (!surface || surface->rowBytes() == 0)
            t->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
        width_ = surface->width();
        height_ = surface->height();
        rowBytes = surface->rowBytes() < 0 ? -surface->rowBytes() : surface->rowBytes();
    } else if (width_ < 1 || height_ < 1) {
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
    }
    // A shader whose data gives no program cannot run: 2004, as the shader
    // filter answers.
    player::ShaderProgramRef program =
        player::ShaderProgramRef::adopt(createShaderProgram(this, shader, player::ShaderRuntime::kJob));
    if (!program) t->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kInvalidParameterError);
    const int32_t channels = bitmap ? 4 : std::clamp(program.get()->outputChannels, 1, 4);
    if (!bitmap) rowBytes = (int64_t(channels) * width_ * 4 + 15) & ~int64_t(15);
    if (width_ <= 0 || width_ >= kMaxSide || height_ <= 0 || height_ >= kMaxSide || rowBytes <= 0)
        t->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    // The buffer counts against the player's memory as a bitmap's pixels do.
    const size_t size = size_t(height_) * size_t(rowBytes) + 64;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (!heapHasRoom(size)) t->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    auto* buffer = static_cast<uint8_t*>(player::allocAligned(16, size));
    if (!buffer) t->raiseOfClassIndex(Toplevel::kClassError, errorids::kOutOfMemoryError);
    std::memset(buffer, 0, size);
    gc->accountExternalAlloc(uint32_t(size), kExternalBitmapMemory);

    auto* pc = dynamic_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* player = pc ? pc->player() : nullptr;
    auto job = std::make_unique<ScriptShaderJob>(
        this, program, width_, height_, int32_t(rowBytes),
        bitmap ? player::ShaderImage::kBytes8 : player::ShaderImage::kFloat, channels, buffer, size, gc);
    bitmapTarget_ = bitmap;
    byteArrayTarget_ = bytes;
    vectorTarget_ = vector;
    if (cancelled_) job->cancelRows();
    work_ = job.get();
    started_ = 1;
    // Without a player (no workers) the job ends at once, discarded.
    if (!player) {
        job->cancelRows();
        completeJob(*job, false);
        return;
    }
    player::ShaderJobService* service = player::shaderJobServiceOf(player);
    service->start(std::move(job));
    if (waitForCompletion) service->finishAll();
}

void ShaderJobObject::completeJob(ScriptShaderJob& job, bool announce) {
    work_ = nullptr;
    rowsDone_ = height_;
    if (job.cancelled.load(std::memory_order_relaxed)) return;
    const int32_t w = job.width, h = job.height;
    auto* bitmap = static_cast<BitmapDataObject*>(bitmapTarget_.get());
    auto* bytes = static_cast<ByteArrayObject*>(byteArrayTarget_.get());
    auto* vector = static_cast<DoubleVectorObject*>(vectorTarget_.get());
    if (bitmap) {
        player::BitmapDataCore* store = bitmap->core();
        player::BitmapSurface* surface = store ? store->surface() : nullptr;
        // A bitmap disposed meanwhile gets nothing, and no event.
        if (!surface || surface->rowBytes() == 0) return;
        store->setScriptLocked(true);
        {
            player::SurfaceLock lock(*surface, nullptr, 1);
            if (lock) {
                const int32_t rows = std::min(h, surface->height());
                for (int32_t y = 0; y < rows; ++y) {
                    int64_t stride = 0;
                    uint8_t* row = surface->pixelAddress(0, y, stride);
                    const int64_t n = std::min<int64_t>(job.rowBytes, stride < 0 ? -stride : stride);
                    if (row) std::memcpy(row, job.buffer + int64_t(y) * job.rowBytes, size_t(n));
                }
            }
        }
        store->setScriptLocked(false);
        store->markDirty(player::SRECT{0, store->width(), 0, store->height()}, false);
    } else if (bytes) {
        ByteArray& array = bytes->byteArray();
        const uint32_t rowValues = uint32_t(job.channels) * uint32_t(w);
        array.setLength(rowValues * 4 * uint32_t(h), false);
        array.setPosition(0);
        uint8_t* out = array.data();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = job.buffer + int64_t(y) * job.rowBytes;
            uint8_t* to = out + size_t(y) * rowValues * 4;
            if (array.isLittleEndian()) {
                std::memcpy(to, row, size_t(rowValues) * 4);
                continue;
            }
            for (uint32_t i = 0; i < rowValues; ++i) {
                uint32_t v;
                std::memcpy(&v, row + size_t(i) * 4, 4);
                to[4 * i] = uint8_t(v >> 24), to[4 * i + 1] = uint8_t(v >> 16);
                to[4 * i + 2] = uint8_t(v >> 8), to[4 * i + 3] = uint8_t(v);
            }
        }
    } else if (vector) {
        const uint32_t rowValues = uint32_t(job.channels) * uint32_t(w);
        vector->set_length(rowValues * uint32_t(h));
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = job.buffer + int64_t(y) * job.rowBytes;
            for (uint32_t i = 0; i < rowValues; ++i) {
                float f;
                std::memcpy(&f, row + size_t(i) * 4, 4);
                vector->list().set(uint32_t(y) * rowValues + i, double(f));
            }
        }
    } else {
        return;
    }
    if (!announce) return;
    String* complete = core()->internStaticLatin1("complete");
    if (hasEventListener(complete)) dispatchShaderEvent(this, complete, false, false, bitmap, bytes, vector);
}

} // namespace qvmplus
