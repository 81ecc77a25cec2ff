// The native halves of vantel.display3D.textures: TextureBase and its
// Texture, CubeTexture and RectangleTexture. Each wraps one driver texture
// of the context that made it (only Context3D makes them), checks an
// upload's arguments, hands the pixels of a bitmap or byte array to the
// driver texture, and releases it on dispose or when collected.
#pragma once

#include "gc/GCMember.h"
#include "player/3d/Resource3D.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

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
    void dispose();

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

class Texture3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;
    static ScriptObject* createFor(ClassClosure* cls);
    int32_t kind() const override { return 1; }
    void uploadFromBitmapData(BitmapDataObject* source, uint32_t miplevel);
    void uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
};

class TextureCube3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;
    static ScriptObject* createFor(ClassClosure* cls);
    int32_t kind() const override { return 2; }
    void uploadFromBitmapData(BitmapDataObject* source, uint32_t side, uint32_t miplevel);
    void uploadFromByteArray(ByteArrayObject* data, uint32_t byteArrayOffset, uint32_t side,
                             uint32_t miplevel);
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
