// One thing, several names: the names the renderer's other halves use for
// the device and its resource lists, and what they are here.
//
// - The window target of the display contexts (GLWindowTarget) is this
//   device: GpuDevice with its platform half EAGLGpuDevice; its surface
//   change bits are SurfaceChange.
// - The base the display contexts call the GPU device (GPUDevice) is
//   GLContextResources, built with the display contexts.
// - A render resource and its list are GPUResource and GPUResourceOwner.
#pragma once

#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/soft/filters/GPUResource.h"

namespace player {

using GLWindowTarget = EAGLGpuDevice;
using GLWindowChange = SurfaceChange;
using RenderResource = GPUResource;
using RenderResourceList = GPUResourceOwner;
class GLContextResources;

} // namespace player
