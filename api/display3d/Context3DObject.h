// The native half of vantel.display3D:Context3D: the script face of one 3D
// context. It holds the context core that Zeziz3A obtained for it, checks
// and converts each method's arguments, calls the core and makes the
// resource objects. After dispose it holds a NullContext3D: the quiet
// methods fall silent (3694 with error checking on), the others raise 3694.
#pragma once

#include <memory>
#include <vector>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class Context3DCore;
class TextureResource3D;
} // namespace player

namespace qvmplus {

class BitmapDataObject;
class CompressedTexture3DObject;
class IndexBuffer3DObject;
class ScriptObjectPin;
class Matrix3DObject;
class Program3DObject;
class RectangleObject;
class Texture3DObject;
class TextureBase3DObject;
class TextureCube3DObject;
class TextureRectangle3DObject;
class VertexBuffer3DObject;
class Zeziz3AObject;

class Context3DObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~Context3DObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Takes core (owned) for zeziz3A.
    void attachCore(Zeziz3AObject* zeziz3A, player::Context3DCore* core);
    // The core goes; a null context takes its place; zeziz3A is told.
    void disposeContext(bool recreate);
    player::Context3DCore* context3DCore() const { return core_.get(); }
    bool disposed() const { return disposed_; }
    bool backBufferConfigured() const { return backBufferConfigured_; }

    // A texture whose asynchronous compressed upload runs: held (and kept
    // alive) until the poll completes it. Listed once however often it
    // uploads.
    void addPendingUpload(CompressedTexture3DObject* texture);
    // Once a frame: completes the uploads whose decodes have ended.
    void pollPendingUploads();

    // ---- Natives
    String* get_driverInfo();
    bool get_enableErrorChecking() { return enableErrorChecking_; }
    void set_enableErrorChecking(bool on) { enableErrorChecking_ = on; }
    void dispose(bool recreate) { disposeContext(recreate); }
    void configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool enableDepthAndStencil,
                             bool wantsBestResolution);
    void clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil,
               uint32_t mask);
    void drawTriangles(IndexBuffer3DObject* indexBuffer, int32_t firstIndex, int32_t numTriangles);
    void present();
    void setProgram(Program3DObject* program);
    void setProgramConstantsFromVector(String* programType, int32_t firstRegister, Atom data,
                                       int32_t numRegisters);
    void setProgramConstantsFromMatrix(String* programType, int32_t firstRegister, Matrix3DObject* matrix,
                                       bool transposedMatrix);
    void setVertexBufferAt(int32_t index, VertexBuffer3DObject* buffer, int32_t bufferOffset, String* format);
    void setBlendFactors(String* sourceFactor, String* destinationFactor);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void setDepthTest(bool depthMask, String* passCompareMode);
    void setCulling(String* triangleFaceToCull);
    void setStencilActions(String* triangleFace, String* compareMode, String* actionOnBothPass,
                           String* actionOnDepthFail, String* actionOnDepthPassStencilFail);
    void setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask);
    void setScissorRectangle(RectangleObject* rectangle);
    void setRenderToBackBuffer();
    IndexBuffer3DObject* createIndexBuffer(int32_t numIndices);
    VertexBuffer3DObject* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex);
    Program3DObject* createProgram();
    void drawToBitmapData(BitmapDataObject* destination);
    Texture3DObject* createTexture(int32_t width, int32_t height, String* format,
                                   bool optimizeForRenderToTexture, int32_t streamingLevels);
    TextureCube3DObject* createCubeTexture(int32_t size, String* format, bool optimizeForRenderToTexture,
                                           int32_t streamingLevels);
    TextureRectangle3DObject* createRectangleTexture(int32_t width, int32_t height, String* format,
                                                     bool optimizeForRenderToTexture);
    void setTextureInternal(int32_t sampler, Texture3DObject* texture);
    void setCubeTextureInternal(int32_t sampler, TextureCube3DObject* texture);
    void setRectangleTextureInternal(int32_t sampler, TextureRectangle3DObject* texture);
    void setSamplerStateAt(int32_t sampler, String* wrap, String* filter, String* mipfilter);
    void setRenderToTextureInternal(TextureBase3DObject* texture, int32_t kind, bool enableDepthAndStencil,
                                    int32_t antiAlias, int32_t surfaceSelector, int32_t colorOutputIndex);

private:
    // The texture object of the class named, over a new driver texture
    // (accounted for bytes); 3684 when the driver cannot make one.
    TextureBase3DObject* makeTexture(const char* className, player::TextureResource3D* texture,
                                     uint32_t bytes);
    void bindTexture(int32_t sampler, TextureBase3DObject* texture);

    // disposed: 3694; quietly: 3694 only with error checking on, else
    // false (the method does nothing).
    bool usable(bool quietly);
    // A refused command under error checking: the precise error, or 3710.
    void commandRefused();

    struct PendingUpload {
        CompressedTexture3DObject* texture;
        std::unique_ptr<ScriptObjectPin> pin;
    };
    std::vector<PendingUpload> pendingUploads_;
    std::unique_ptr<player::Context3DCore> core_;
    HXgc::GCRCMember<ScriptObject> zeziz3A_;
    bool disposed_ = false;
    bool enableErrorChecking_ = false;
    bool backBufferConfigured_ = false;
};

class Context3DClass : public ClassClosure {
public:
    explicit Context3DClass(VTable* cvtable) : ClassClosure(cvtable, Context3DObject::createFor) {}
    // A new context object for a native.
    Context3DObject* make();
    bool making() const { return making_; }

private:
    bool making_ = false;
};

} // namespace qvmplus
