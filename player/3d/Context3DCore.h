// The device-independent half of one 3D context: the render state script
// sets, the accounting and list of the resources made through it, the
// checks a clear or a draw passes before the driver runs it, and present.
// A driver derives from it; NullContext3D stands in for a disposed or lost
// context. Script errors are raised in the domain of the toplevel a call
// is given; without one the calls only answer false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/3d/Resource3D.h"

namespace qvmplus {
class Toplevel;
}

namespace player {

class BackgroundThreadManager;
class BitmapSurface;
class Telemetry;

enum class Context3DProfile : int32_t { Baseline = 0, BaselineConstrained = 1, BaselineExtended = 2 };

struct RenderTargetInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t enableDepthAndStencil = 0;
    uint8_t antiAlias = 0;
    float scale = 0;
    bool operator==(const RenderTargetInfo&) const = default;
};

// A sampler's state: the shader's sampler token, low word (register number,
// lod bias, reserved byte) and high word (type, format, dimension, special
// flags, wrap, mip filter, filter).
struct SamplerState {
    uint32_t low = 0;
    uint32_t high = 0;
    uint8_t type() const { return uint8_t(high); }
    uint8_t format() const { return (high >> 8) & 15; }
    uint8_t dimension() const { return (high >> 12) & 15; }
    uint8_t special() const { return (high >> 16) & 15; }
    uint8_t wrap() const { return (high >> 20) & 15; }
    uint8_t mipFilter() const { return (high >> 24) & 15; }
    uint8_t filter() const { return (high >> 28) & 15; }
    uint16_t registerNumber() const { return uint16_t(low); }
    int8_t bias() const { return int8_t(low >> 16); }
    uint8_t reserved() const { return uint8_t(low >> 24); }
    static SamplerState of(const vgsl::Source& s);
};

struct VertexStream {
    uint32_t byteOffset = 0;
    VertexBufferResource3D* buffer = nullptr;
    uint32_t format = 0;
};

struct StencilBlock {
    uint32_t compare = 0;
    uint32_t actionOnDepthFail = 0;
    uint32_t actionOnDepthPassStencilFail = 0;
    uint32_t actionOnBothPass = 0;
    bool operator==(const StencilBlock&) const = default;
};

struct DrawState3D {
    enum Command : uint32_t { kDraw = 0, kClear = 1 };
    uint32_t command = kDraw;
    IndexBufferResource3D* indexBuffer = nullptr;
    uint32_t firstIndex = 0;
    uint32_t numTriangles = 0;
    float clearRed = 0, clearGreen = 0, clearBlue = 0, clearAlpha = 0, clearDepth = 0;
    uint8_t clearStencil = 0;
    uint8_t clearMask = 0;
    RenderTargetInfo target;
    TextureResource3D* renderTexture = nullptr;
    int32_t surfaceSelector = 0;
    RenderTargetInfo renderTextureInfo;
    RenderTargetInfo backBufferInfo;
    int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    TextureResource3D* samplerTexture[8] = {};
    SamplerState samplerState[8];
    VertexStream vertexStream[8];
    ProgramResource3D* program = nullptr;
    uint32_t blendSource = 1;
    uint32_t blendDestination = 0;
    uint32_t writeFlags = 31;
    uint32_t depthCompare = 2;
    uint32_t culling = 0;
    uint32_t stencilReference = 0;
    uint8_t stencilWriteMask = 255;
    uint8_t stencilReadMask = 255;
    StencilBlock backStencil;
    StencilBlock frontStencil;
    float fragmentConstants[28][4] = {};
    float vertexConstants[128][4] = {};
};

// Clear-mask bits.
enum ClearMask : uint32_t { kClearColor = 1, kClearDepth = 2, kClearStencil = 4, kClearAll = 7 };

// The kinds of names script passes for the state.
enum class Context3DEnum {
    Compare,
    StencilAction,
    BlendFactor,
    VertexFormat,
    Wrap,
    Filter,
    MipFilter,
    TriangleFace,
    ProgramType,
    TextureFormat
};
// The number of name in kind; -1 for a name the kind lacks (or null).
int32_t context3DEnumValue(Context3DEnum kind, const char* name);

// The byte size of a vertex format, 0 for another value.
uint32_t vertexFormatBytes(uint32_t format);

struct TextureFormatInfo {
    uint32_t format;
    uint32_t size;
    uint32_t minimumProfile;
    uint8_t renderable;
    uint8_t samplerFormat;
    uint32_t minimumSize;
    uint32_t baseFormat;
};
// The row of format; row 0 for a format past the table.
const TextureFormatInfo& textureFormatInfo(uint32_t format);

class Context3DCore {
public:
    static constexpr uint32_t kDrawCallLimit = 32768;
    static constexpr uint32_t kTypes = 8;

    explicit Context3DCore(Context3DProfile profile);
    // Releases what the state holds and detaches every live resource (the
    // drivers' destructors run after the state is gone).
    virtual ~Context3DCore();
    Context3DCore(const Context3DCore&) = delete;
    Context3DCore& operator=(const Context3DCore&) = delete;

    // ---- The driver interface
    virtual bool initialize() { return true; }
    virtual void presentBackBuffer() {}
    virtual bool executeCommand() = 0;
    virtual TextureResource3D* createTexture(uint32_t width, uint32_t height, uint32_t format,
                                             uint32_t optimizeForRenderToTexture,
                                             uint32_t streamingLevels) = 0;
    virtual TextureResource3D* createCubeTexture(uint32_t size, uint32_t format,
                                                 uint32_t optimizeForRenderToTexture,
                                                 uint32_t streamingLevels) = 0;
    virtual TextureResource3D* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                                      uint32_t optimizeForRenderToTexture) = 0;
    virtual ProgramResource3D* createProgram() = 0;
    virtual IndexBufferResource3D* createIndexBuffer(uint32_t numIndices) = 0;
    virtual VertexBufferResource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex) = 0;
    virtual uint32_t renderModeCode() const = 0;
    virtual bool isContextLost() const = 0;
    virtual uint32_t maxBackBufferSize() const { return 2048; }
    virtual uint32_t maxTextureSize() const {
        return profile_ == Context3DProfile::BaselineExtended ? 4096 : 2048;
    }
    virtual uint32_t compressedFormats() const = 0;
    // The driver's name as script reads it.
    virtual std::string driverName() { return "Empty"; }
    // Shows the presented frame on the display; false when it cannot.
    virtual bool presentToDisplay() { return false; }
    // The back buffer into a 32-bit bitmap surface, upright.
    virtual bool copyBackBuffer(BitmapSurface* bitmap) {
        (void)bitmap;
        return false;
    }
    // Where the display shows the back buffer: pixels of the view, left,
    // top, right, bottom (an empty rectangle hides it).
    virtual void placeOnDisplay(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        (void)left, (void)top, (void)right, (void)bottom;
    }
    // The last present followed a colour clear of the back buffer.
    bool presentedAfterClear() const { return presentedAfterClear_; }

    // ---- State setters
    bool configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias, bool enableDepthAndStencil,
                             float scale);
    bool setRenderToTexture(TextureResource3D* texture, bool enableDepthAndStencil, int32_t surfaceSelector,
                            uint32_t antiAlias, int32_t colorOutputIndex);
    bool setVertexStream(uint32_t index, VertexBufferResource3D* buffer, uint32_t bufferOffset,
                         uint32_t format, qvmplus::Toplevel* toplevel);
    void setProgram(ProgramResource3D* program);
    void onProgramUploaded(ProgramResource3D* program);
    bool setConstantsFromFloats(int32_t programType, int32_t firstRegister, const float* values,
                                int32_t count, qvmplus::Toplevel* toplevel);
    bool setConstantsFromDoubles(int32_t programType, int32_t firstRegister, const double* values,
                                 int32_t count, qvmplus::Toplevel* toplevel);
    bool setTexture(uint32_t sampler, TextureResource3D* texture, qvmplus::Toplevel* toplevel);
    bool setSamplerState(uint32_t sampler, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
                         qvmplus::Toplevel* toplevel);
    bool setBlendFactors(uint32_t source, uint32_t destination);
    bool setColorMask(bool red, bool green, bool blue, bool alpha);
    bool setDepthTest(bool depthMask, uint32_t compareMode);
    bool setCulling(uint32_t face);
    bool setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
    bool setStencilActions(uint32_t face, uint32_t compareMode, uint32_t actionOnDepthFail,
                           uint32_t actionOnDepthPassStencilFail, uint32_t actionOnBothPass);
    bool setStencilReference(uint32_t reference, uint8_t readMask, uint8_t writeMask);

    // ---- Commands and the frame
    // Validates and runs a clear; false (or a raised error) when refused.
    bool clear(float red, float green, float blue, float alpha, uint8_t stencil, float depth, uint8_t mask,
               qvmplus::Toplevel* toplevel);
    // numTriangles -1: all the buffer's indices.
    bool drawTriangles(IndexBufferResource3D* indexBuffer, int32_t numTriangles, uint32_t firstIndex,
                       qvmplus::Toplevel* toplevel);
    bool validateCommand(const DrawState3D& state, qvmplus::Toplevel* toplevel);
    bool checkDrawPreconditions(qvmplus::Toplevel* toplevel);
    bool checkSamplerTexture(const SamplerState& entry, const TextureResource3D* texture,
                             qvmplus::Toplevel* toplevel);
    static bool commandDrawsNothing(const DrawState3D& state);
    // Runs executeCommand with the state pointers swapped.
    bool submitCommand();
    void present(bool enableErrorChecking, qvmplus::Toplevel* toplevel, bool* presentedAfterClear);
    void noteClearExecuted(const DrawState3D& state);
    // Counts a present, sending the count so far as ".rend.tarnwick.present"
    // while a telemetry session is active.
    void countPresent(Telemetry* telemetry);
    bool countDrawCall();
    void resetDrawCalls() { drawCallsThisFrame_ = 0; }
    // Sends the draw calls and the resource counts and bytes as ".3d.resource."
    // metrics while a telemetry session is active, each only when it
    // differs from the value last sent under its name.
    void writeStatistics(Telemetry* telemetry);
    // The same for the telemetry of the toplevel's player.
    void writeStatistics(qvmplus::Toplevel* toplevel);

    // ---- Resources
    void registerResource(Resource3D* resource);
    void unregisterResource(Resource3D* resource);
    bool reserveResource(uint32_t type, uint32_t bytes);
    void releaseResource(uint32_t type, uint32_t bytes);
    void addCompressed(uint32_t kind, uint32_t bytes);
    void removeCompressed(uint32_t kind, uint32_t bytes);
    uint32_t nextStamp();
    static uint32_t textureByteSize(uint32_t width, uint32_t height, uint32_t format, bool withoutMipChain);
    void defer(Resource3D* resource) { deferredReleases_.push_back(resource); }
    void sweepDeferredReleases(bool force);
    void releaseTextureAccounting(TextureResource3D& texture);
    void releaseProgramAccounting(ProgramResource3D& program);

    uint32_t backBufferWidth() const { return drawState_.backBufferInfo.width; }
    uint32_t backBufferHeight() const { return drawState_.backBufferInfo.height; }
    bool isUnconstrainedProfile() const { return profile_ != Context3DProfile::BaselineConstrained; }
    Context3DProfile profile() const { return profile_; }

    // The state setters change (null while a command runs) and the one the
    // driver reads during executeCommand.
    DrawState3D* state() { return state_; }
    const DrawState3D* executingState() const { return executingState_; }
    const DrawState3D& drawState() const { return drawState_; }
    uint32_t memoryUsed(uint32_t type) const { return type < kTypes ? memoryUsed_[type] : 0; }
    uint32_t memoryLimit(uint32_t type) const { return type < kTypes ? memoryLimit_[type] : 0; }
    const std::vector<Resource3D*>& liveResources() const { return liveResources_; }
    const std::vector<Resource3D*>& deferredReleases() const { return deferredReleases_; }
    uint32_t backBufferClearMask() const { return backBufferClearMask_; }
    uint32_t presentCount() const { return presentCount_; }
    void setStampCounter(uint32_t value) { stampCounter_ = value; }

    // The compatibility switches (all on until the content's record says
    // otherwise).
    bool strictTextureChecks = true;
    bool strictMipLevelLimit = true;
    bool resetClearOnConfigure = true;
    bool samplerReadModeError = true;
    bool unmaskedStencilReference = true;

    // The player's background threads, which share large texture
    // encodings out in bands; null: the calling thread does all of it.
    BackgroundThreadManager* backgroundPool = nullptr;

protected:
    // Releases the state's references and the deferred ones, then detaches
    // the rest; every driver's destructor calls it first.
    void tearDown();

private:
    bool fail(qvmplus::Toplevel* toplevel, uint32_t id, bool rangeError = false, int64_t a = -1,
              int64_t b = -1, int64_t c = -1);
    template <class T>
    static void swapReference(T*& slot, T* value);

    Context3DProfile profile_;
    uint32_t memoryLimit_[kTypes] = {};
    uint32_t countLimit_[kTypes] = {};
    uint32_t memoryUsed_[kTypes] = {};
    uint32_t countUsed_[kTypes] = {};
    uint32_t drawCallsThisFrame_ = 0;
    uint32_t compressedMemory_[3] = {};
    uint32_t compressedCount_[3] = {};
    std::vector<Resource3D*> liveResources_;
    uint32_t presentCount_ = 0;
    uint32_t stampCounter_ = 0;
    uint32_t backBufferClearMask_ = 0;
    uint32_t textureClearMask_ = 0;
    bool presentedAfterClear_ = false;
    std::vector<Resource3D*> deferredReleases_;
    DrawState3D* state_;
    const DrawState3D* executingState_ = nullptr;
    DrawState3D drawState_;
    bool tornDown_ = false;
    static constexpr int kMetrics = 19;
    int64_t lastSent_[kMetrics];
    bool sent_[kMetrics] = {};
};

} // namespace player
