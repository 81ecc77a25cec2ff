// The OpenGL ES and EGL numbers the system passes, under our own names (the
// API's headers stay inside this folder's sources).
#pragma once

#include <cstdint>

namespace hostgl {

// Errors.
constexpr uint32_t kNoError = 0;
constexpr uint32_t kInvalidEnum = 0x0500;
constexpr uint32_t kInvalidValue = 0x0501;
constexpr uint32_t kInvalidOperation = 0x0502;
constexpr uint32_t kOutOfMemory = 0x0505;
constexpr uint32_t kInvalidFramebufferOperation = 0x0506;
constexpr uint32_t kContextLost = 0x0507;

// Strings and limits.
constexpr uint32_t kVendor = 0x1F00;
constexpr uint32_t kRenderer = 0x1F01;
constexpr uint32_t kVersion = 0x1F02;
constexpr uint32_t kExtensions = 0x1F03;
constexpr uint32_t kMaxTextureSize = 0x0D33;
constexpr uint32_t kMaxRenderbufferSize = 0x84E8;
constexpr uint32_t kMaxSamples = 0x8D57;
constexpr uint32_t kSamples = 0x80A9;
constexpr uint32_t kMaxMultisampleCoverageModes = 0x8E11;
constexpr uint32_t kMultisampleCoverageModes = 0x8E12;
constexpr uint32_t kFramebufferBinding = 0x8CA6;
constexpr uint32_t kViewport = 0x0BA2;
constexpr uint32_t kScissorBox = 0x0C10;
constexpr uint32_t kRenderbufferBinding = 0x8CA7;
constexpr uint32_t kReadFramebufferBinding = 0x8CAA;

// Objects, attachments and formats.
constexpr uint32_t kFramebuffer = 0x8D40;
constexpr uint32_t kReadFramebuffer = 0x8CA8;
constexpr uint32_t kDrawFramebuffer = 0x8CA9;
constexpr uint32_t kRenderbuffer = 0x8D41;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
constexpr uint32_t kDepthAttachment = 0x8D00;
constexpr uint32_t kStencilAttachment = 0x8D20;
constexpr uint32_t kFramebufferComplete = 0x8CD5;
constexpr uint32_t kRenderbufferWidth = 0x8D42;
constexpr uint32_t kRenderbufferSamples = 0x8CAB;
constexpr uint32_t kRenderbufferHeight = 0x8D43;
constexpr uint32_t kRGBA8 = 0x8058;
constexpr uint32_t kRGB565 = 0x8D62;
constexpr uint32_t kRGBA4 = 0x8056;
constexpr uint32_t kDepth24Stencil8 = 0x88F0;
constexpr uint32_t kRGBA = 0x1908;
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kTexture2D = 0x0DE1;
constexpr uint32_t kPackAlignment = 0x0D05;

// Clear and blit masks, filters.
constexpr uint32_t kColorBufferBit = 0x4000;
constexpr uint32_t kDepthBufferBit = 0x0100;
constexpr uint32_t kStencilBufferBit = 0x0400;
constexpr uint32_t kNearest = 0x2600;
constexpr uint32_t kScissorTest = 0x0C11;

// State, texturing, programs and drawing.
constexpr uint32_t kBlend = 0x0BE2;
constexpr uint32_t kCullFace = 0x0B44;
constexpr uint32_t kDepthTest = 0x0B71;
constexpr uint32_t kStencilTest = 0x0B90;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kLess = 0x0201;
constexpr uint32_t kAlways = 0x0207;
constexpr uint32_t kLinear = 0x2601;
constexpr uint32_t kNearestMipmapLinear = 0x2702;
constexpr uint32_t kTextureMagFilter = 0x2800;
constexpr uint32_t kTextureMinFilter = 0x2801;
constexpr uint32_t kTextureWrapS = 0x2802;
constexpr uint32_t kTextureWrapT = 0x2803;
constexpr uint32_t kClampToEdge = 0x812F;
constexpr uint32_t kTexture0 = 0x84C0;
constexpr uint32_t kArrayBuffer = 0x8892;
constexpr uint32_t kElementArrayBuffer = 0x8893;
constexpr uint32_t kFragmentShader = 0x8B30;
constexpr uint32_t kVertexShader = 0x8B31;
constexpr uint32_t kCompileStatus = 0x8B81;
constexpr uint32_t kLinkStatus = 0x8B82;
constexpr uint32_t kInfoLogLength = 0x8B84;
constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kTriangles = 0x0004;
constexpr uint32_t kTriangleStrip = 0x0005;
constexpr uint32_t kDepthComponent16 = 0x81A5;
constexpr uint32_t kDepthComponent24 = 0x81A6;
constexpr uint32_t kDepthComponent = 0x1902;
constexpr uint32_t kStencilIndex8 = 0x8D48;
constexpr uint32_t kRGB5A1 = 0x8057;
constexpr uint32_t kCoverageComponent = 0x8ED0;
constexpr uint32_t kCoverageAttachment = 0x8ED2;

// Texture formats, uploads, buffers and blending of the blits.
constexpr uint32_t kLuminance = 0x1909;
constexpr uint32_t kLuminanceAlpha = 0x190A;
constexpr uint32_t kBGRA = 0x80E1;
constexpr uint32_t kUnsignedShort = 0x1403;
constexpr uint32_t kUnsignedInt = 0x1405;
constexpr uint32_t kUnsignedShort4444 = 0x8033;
constexpr uint32_t kUnpackAlignment = 0x0CF5;
constexpr uint32_t kUnpackRowLength = 0x0CF2;
constexpr uint32_t kRGB = 0x1907;
constexpr uint32_t kAlpha = 0x1906;
constexpr uint32_t kUnsignedShort5551 = 0x8034;
constexpr uint32_t kUnsignedShort565 = 0x8363;
constexpr uint32_t kStaticDraw = 0x88E4;
constexpr uint32_t kDynamicDraw = 0x88E8;
constexpr uint32_t kOne = 1;
constexpr uint32_t kOneMinusSrcAlpha = 0x0303;
constexpr uint32_t kTextureExternal = 0x8D65;

// Blending, stencil and depth functions, faces and primitives of the
// compositing.
constexpr uint32_t kZero = 0;
constexpr uint32_t kSrcColor = 0x0300;
constexpr uint32_t kOneMinusSrcColor = 0x0301;
constexpr uint32_t kSrcAlpha = 0x0302;
constexpr uint32_t kDstColor = 0x0306;
constexpr uint32_t kOneMinusDstColor = 0x0307;
constexpr uint32_t kFuncAdd = 0x8006;
constexpr uint32_t kFuncReverseSubtract = 0x800B;
constexpr uint32_t kEqual = 0x0202;
constexpr uint32_t kNotEqual = 0x0205;
constexpr uint32_t kKeep = 0x1E00;
constexpr uint32_t kReplace = 0x1E01;
constexpr uint32_t kInvert = 0x150A;
constexpr uint32_t kIncrWrap = 0x8507;
constexpr uint32_t kDecrWrap = 0x8508;
constexpr uint32_t kFront = 0x0404;
constexpr uint32_t kLines = 0x0001;
constexpr uint32_t kLineLoop = 0x0002;
constexpr uint32_t kTriangleFan = 0x0006;
constexpr uint32_t kCoverageBufferBit = 0x8000;
constexpr uint32_t kRepeat = 0x2901;
constexpr uint32_t kMirroredRepeat = 0x8370;

// The 3D API's driver: limits, faces, comparisons, stencil actions,
// cube faces, mipmap filters and the compressed formats.
constexpr uint32_t kMaxViewportDims = 0x0D3A;
constexpr uint32_t kMaxCubeMapTextureSize = 0x851C;
constexpr uint32_t kFrontAndBack = 0x0408;
constexpr uint32_t kNever = 0x0200;
constexpr uint32_t kLequal = 0x0203;
constexpr uint32_t kGreater = 0x0204;
constexpr uint32_t kGequal = 0x0206;
constexpr uint32_t kIncr = 0x1E02;
constexpr uint32_t kDecr = 0x1E03;
constexpr uint32_t kDstAlpha = 0x0304;
constexpr uint32_t kOneMinusDstAlpha = 0x0305;
constexpr uint32_t kTextureCubeMap = 0x8513;
constexpr uint32_t kTextureCubeMapPositiveX = 0x8515;
constexpr uint32_t kNearestMipmapNearest = 0x2700;
constexpr uint32_t kLinearMipmapNearest = 0x2701;
constexpr uint32_t kLinearMipmapLinear = 0x2703;
constexpr uint32_t kCompressedRgbDxt1 = 0x83F0;
constexpr uint32_t kCompressedRgbaDxt5 = 0x83F3;
constexpr uint32_t kCompressedRgbPvrtc4 = 0x8C00;
constexpr uint32_t kCompressedRgbaPvrtc4 = 0x8C02;

} // namespace hostgl
