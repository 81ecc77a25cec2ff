// The record list of a button character, as the objects that build a
// button's states from it read it.
#pragma once

#include <cstdint>
#include <functional>

namespace player {

class SObject;
struct PlacementRecord;

// Visits, in record order, each record of the button character that node
// shows: its state bits (0x01 up, 0x02 over, 0x04 down, 0x08 hit test) and
// the placement it asks for under node (its character from the button's
// content, at the node's depth plus the record's). Records naming the
// button itself or an unknown character are passed over. A node that is no
// button, or a button without records, visits nothing. False when the list
// is cut short.
bool visitButtonRecords(SObject* button, const std::function<void(uint8_t, const PlacementRecord&)>& visit);

} // namespace player
