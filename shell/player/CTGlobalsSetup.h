// How the shell prepares the platform globals and makes its player: the
// heap of a stage view run without the runtime (owned by the globals, out
// of memory ends the process with status 128), the player made inside its
// own set-up of the globals, and the leak report written when the globals
// are taken down.
#pragma once

#include <cstdint>

namespace HXgc {
class GC;
}
namespace player {
class CTGlobals;
}

namespace ctshell {

class CTPlayer;

// The exit status of an owned heap that ran out of memory.
constexpr uint32_t kOwnedHeapOutOfMemoryStatus = 128;
constexpr uint32_t kOwnedHeapInitialPages = 512;

// The heap's enter lock once, this device's clipboard for the globals'
// general clipboard, the audio-session module as the sound's session and
// the media manager of camera rolls, the creation time, the owned heap.
void prepareGlobals(player::CTGlobals* globals);
// Only when the globals own the heap: makes it (when none exists) with 512
// pages and the out-of-memory exit status 128.
void configureOwnedHeap(player::CTGlobals* globals);
// A player of the globals over gc; without a collector one is made (the
// caller deletes it after the player: CorePlayer::collector()). Null when
// the heap refuses entry or aborts. The int is not used.
CTPlayer* createPlayer(player::CTGlobals* globals, HXgc::GC* gc, int32_t kind);
// With the leak setting on, "leaks.txt" in the log folder is truncated;
// when the globals own the heap the heap is destroyed and the file gets
// "Leaked bytes: " and the count. Nothing without a heap.
void writeLeakReport(player::CTGlobals* globals);

} // namespace ctshell
