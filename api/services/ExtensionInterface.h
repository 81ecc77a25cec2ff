// The C interface native extension code uses on script values during a call
// of one of its functions: integers and texts read and made, byte arrays
// and bitmaps acquired and released, status events posted. A value handed
// to native code, or made by it, is valid only until the call that it was
// handed over or made in returns; texts read live in buffers of that call.
// Everything but posting and the liveness test must be called on the
// thread of the call; those two may be called from any thread.
#pragma once

#include <cstdint>

extern "C" {

// A script value as native code sees it; 0 is null.
typedef uintptr_t NNEObject;
// The context handle a context's functions receive.
typedef void* NNEContext;
typedef NNEObject (*NNEFunction)(NNEContext context, void* functionData, uint32_t argc, NNEObject argv[]);

enum NNEResult : int32_t {
    NNE_OK = 0,
    NNE_TYPE_MISMATCH = 1,
    NNE_INVALID_OBJECT = 2,
    NNE_INVALID_ARGUMENT = 3,
    NNE_NO_CALL = 4,
    NNE_ILLEGAL_STATE = 5,
};

int32_t nneGetInt32(NNEObject value, int32_t* out);
int32_t nneNewInt32(int32_t value, NNEObject* out);
// The text of a String as UTF-8, in a buffer of the current call.
int32_t nneGetText(NNEObject value, uint32_t* length, const uint8_t** text);
int32_t nneNewText(uint32_t length, const uint8_t* text, NNEObject* out);
// A ByteArray's bytes, held until released (a call that returns with one
// still acquired fails, and the byte array stays acquired).
int32_t nneAcquireByteArray(NNEObject value, uint32_t* length, uint8_t** bytes);
int32_t nneReleaseByteArray(NNEObject value);
// A BitmapData locked for native code until released (a call that returns
// with one still acquired fails, and the bitmap is released).
int32_t nneAcquireBitmap(NNEObject value, uint32_t* width, uint32_t* height);
int32_t nneReleaseBitmap(NNEObject value);
// A "status" StatusEvent for the context's object, from any thread; it is
// dispatched on the main thread. NNE_ILLEGAL_STATE once the context is
// disposed.
int32_t nnePostStatusEvent(NNEContext context, const uint8_t* code, const uint8_t* level);
// Whether the handle is a live, undisposed context (any thread).
int32_t nneIsLiveContext(NNEContext context);
}
