// The native halves of vantel.display3D.textures: TextureBase and its
// Texture, CubeTexture and RectangleTexture. Each wraps one driver texture
// of the context that made it (only Context3D makes them), checks an
// upload's arguments, hands the pixels of a bitmap or byte array to the
// driver texture, and releases it on dispose or when collected. 2D and
// cube textures also take QTF containers, decoded at once or on the
// texture's own thread, completed by the context's per-frame poll.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "gc/GCMember.h"
#include "player/3d/QtfTextureDecode.h"
#include "player/3d/Resource3D.h"
#include "player/core/EventDispatcherObject.h"
#include "player/foundation/TSafeThread.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class BackgroundThreadManager;
class QtfReader;
} // namespace player

namespace qvmplus {

class BitmapDataObject;
class ByteArrayObject;
class Context3DObject;

class TextureBase3DObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~TextureBase3DObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Takes the reference the driver texture was made with; owner is the
    // context object that made it.
    void adopt(player::TextureResource3D* texture, Context3DObject* owner);
    player::TextureResource3D* resource() const { return texture_; }
    // The kind setRenderToTexture passes for the class: 1 2D, 2 cube, 3
    // rectangle (0: none).
    virtual int32_t kind() const { return 0; }

    // ---- Natives
    virtual void dispose();

protected:
    // The common first steps: false when the texture was disposed; 3694
    // when its context is gone.
    bool usable();
    // Level miplevel exists for a texture of that many levels (3674).
    void checkMipLevel(uint32_t miplevel, uint32_t levels);
    bool strictTextureChecks() const;
    // The bitmap's locked 32-bit surface (2015 without one); uploaded to
    // the current level and face; a failed upload raises 3675 when strict.
    void uploadBitmap(BitmapDataObject* source, bool strict);
    // rowBytes x height bytes from offset (3669 when the array holds
    // fewer) uploaded in format.
    bool uploadBytes(ByteArrayObject* data, uint32_t offset, uint32_t format, uint32_t width, uint32_t height,
                     bool strict);
    // The upload's telemetry record: the source, cut to the level when it
    // is wider and at least as tall.
    void writeUploadRecord(const uint8_t* data, uint32_t rowBytes, uint32_t format, uint32_t width,
                           uint32_t height, bool inverted);

    player::TextureResource3D* texture_ = nullptr;
    HXgc::GCRCMember<ScriptObject> owner_;
};

// What 2D and cube textures share: uploads of QTF containers.
class CompressedTexture3DObject : public TextureBase3DObject {
public:
    // Upload states; the cube's differ from kSizeMismatch on.
    enum : int32_t {
        kStateIdle = -1, // nothing outstanding
        kStateDecoding = 0,
        kStateDone = 1,
        kStateFailed = 2,
        kStateMismatch = 3,
    };

    CompressedTexture3DObject(VTable* vtable, ScriptObject* prototype);
    ~CompressedTexture3DObject() override;

    // Waits for a running decode and discards its reader. An asynchronous
    // upload it overtakes ends without an event.
    void waitForDecode();
    // The owner's poll: whether the decode has ended (the state is not 0).
    bool decodeEnded() const { return state_.load(std::memory_order_acquire) != kStateDecoding; }
    // Main thread: uploads a decoded container and dispatches "textureReady"
    // or the error event of the failure; true while still pending.
    bool completeAsyncUpload();

    // ---- Natives
    void uploadCompressedTextureFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset, bool async);
    void dispose();

protected:
    // The states and metrics that differ between 2D and cube.
    virtual int32_t pendingState() const = 0;
    // The state a decode outcome leaves (not for Decoded).
    virtual int32_t outcomeState(player::QtfTextureOutcome outcome) const = 0;
    // Uploads the reader's level buffer; sets the state.
    virtual void uploadDecoded() = 0;
    // The error of a failure state, 0 for the others.
    virtual int32_t errorOf(int32_t state) const = 0;

    // Waits for the decode thread (the classes' destructors call it first,
    // since the decode calls their overrides).
    void stopDecodeThread();
    // Records the family the decode chose on the driver texture.
    void applyDecodedFamily();
    // Whether the owning context is gone or disposed.
    bool ownerGone() const;
    // Uploads level i of face (side) from the reader; false past the levels.
    void uploadLevel(uint32_t level, uint32_t face, int32_t side, uint32_t pixelType);

    std::unique_ptr<player::QtfReader> reader_;
    player::QtfTextureDecode decoded_;
    std::atomic<int32_t> state_{kStateIdle};
    // An asynchronous upload waits for its completion by the poll.
    bool outstanding_ = false;

private:
    static int32_t decodeThreadBody(void* self);
    // Decodes size bytes at data; a synchronous decode uploads at once.
    void runDecode(const uint8_t* data, size_t size, bool async);

    player::TSafeThread thread_{0};
    std::vector<uint8_t> copy_;
    player::QtfTextureTarget target_;
    // The context's pool, taken with the target on the main thread.
    player::BackgroundThreadManager* pool_ = nullptr;
    int32_t apiLevel_ = 0;
    uint8_t version_ = 0;
};

class Texture3DObject : public CompressedTexture3DObject {
public:
    using CompressedTexture3DObject::CompressedTexture3DObject;
    ~Texture3DObject() override { stopDecodeThread(); }
    static ScriptObject* createFor(ClassClosure* cls);
    int32_t kind() const override { return 1; }
    void uploadFromBitmapData(BitmapDataObject* source, uint32_t miplevel);
    void uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset, uint32_t miplevel);

protected:
    int32_t pendingState() const override { return 6; }
    int32_t outcomeState(player::QtfTextureOutcome outcome) const override;
    void uploadDecoded() override;
    int32_t errorOf(int32_t state) const override;
};

class TextureCube3DObject : public CompressedTexture3DObject {
public:
    using CompressedTexture3DObject::CompressedTexture3DObject;
    ~TextureCube3DObject() override { stopDecodeThread(); }
    static ScriptObject* createFor(ClassClosure* cls);
    int32_t kind() const override { return 2; }
    void uploadFromBitmapData(BitmapDataObject* source, uint32_t side, uint32_t miplevel);
    void uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset, uint32_t side,
                             uint32_t miplevel);

protected:
    int32_t pendingState() const override { return 7; }
    int32_t outcomeState(player::QtfTextureOutcome outcome) const override;
    void uploadDecoded() override;
    int32_t errorOf(int32_t state) const override;
};

class TextureRectangle3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;
    static ScriptObject* createFor(ClassClosure* cls);
    int32_t kind() const override { return 3; }
    void uploadFromBitmapData(BitmapDataObject* source);
    void uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset);
};

// The class objects: instances are made only while a native makes one.
class TextureBase3DClass : public ClassClosure {
public:
    explicit TextureBase3DClass(VTable* cvtable, CreateInstanceProc proc = TextureBase3DObject::createFor)
        : ClassClosure(cvtable, proc) {}
    TextureBase3DObject* make();
    bool making() const { return making_; }

private:
    bool making_ = false;
};

class Texture3DClass : public TextureBase3DClass {
public:
    explicit Texture3DClass(VTable* cvtable) : TextureBase3DClass(cvtable, Texture3DObject::createFor) {}
};
class TextureCube3DClass : public TextureBase3DClass {
public:
    explicit TextureCube3DClass(VTable* cvtable)
        : TextureBase3DClass(cvtable, TextureCube3DObject::createFor) {}
};
class TextureRectangle3DClass : public TextureBase3DClass {
public:
    explicit TextureRectangle3DClass(VTable* cvtable)
        : TextureBase3DClass(cvtable, TextureRectangle3DObject::createFor) {}
};

} // namespace qvmplus
