// The URL-request record a content file keeps for its load; the player core
// derives its request records from it. A content file owns its record and
// deletes it when it is replaced or the file goes.
#pragma once

namespace player {

class RequestRecord {
public:
    virtual ~RequestRecord() = default;
};

} // namespace player
