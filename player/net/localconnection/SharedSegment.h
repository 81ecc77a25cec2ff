// Shared memory segments inside this process: a registry of heap blocks
// found by key, id and address, with the get / attach / detach / control
// operations of System V shared memory. Players of one process that ask for
// the same key share one block; no other process can reach it.
#pragma once

#include <cstdint>

namespace player {

// What the status command (2) of sharedSegmentControl fills in.
struct SharedSegmentStatus {
    uint16_t attachCount = 0;
    int32_t key = 0;
    int32_t size = 0;
};

enum SharedSegmentCommand : int32_t {
    kSharedSegmentRemove = 0,
    kSharedSegmentSet = 1, // not supported
    kSharedSegmentStatus = 2,
};

// The id of the segment of that key, made (its block not cleared) when
// missing; the size of an existing segment is not compared. -1 when the
// block cannot be had.
int32_t sharedSegmentGet(int32_t key, int32_t size);
// Counts an attachment and answers the block, or null for an unknown id.
void* sharedSegmentAttach(int32_t id);
// 0, or -1 when no segment has that block.
int32_t sharedSegmentDetach(const void* memory);
// 0, or -1 for an unknown id or command 1.
int32_t sharedSegmentControl(int32_t id, int32_t command, SharedSegmentStatus* status);

// Gets the segment of key, stores its id in the cell and tells whether it
// had attachments already.
bool openSharedSegment(int32_t* idCell, int32_t key, int32_t size, bool ownerOnly, bool* attachedBefore);
// Removes the cell's segment when nobody is attached and clears the cell.
void releaseSharedSegment(int32_t* idCell);

} // namespace player
