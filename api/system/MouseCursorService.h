// The mouse-cursor service of a toplevel: the platform player's cursor
// support, and the cursor names Mouse.cursor takes. Without cursor support
// a set changes nothing and checks nothing; with it the name must be one
// of "auto", "arrow", "button", "hand" and "ibeam" (2007 for null, 2008
// for another name, each naming "cursor"), and the kind goes to the player,
// whose views show it. The getter answers null: Mouse reads the player's
// kind itself. Custom cursors are not kept.
#pragma once

#include <cstdint>

#include "vm/errors/ErrorIds.h"

namespace qvmplus {

// What the service needs of the platform player.
class CursorPlatform {
public:
    virtual ~CursorPlatform() = default;
    virtual bool supportsCursor() const = 0;
    // Stores the kind and updates every view's cursor.
    virtual void setCursorKind(int32_t kind) = 0;
};

class MouseCursorService {
public:
    enum Kind : int32_t { kAuto = 0, kArrow = 1, kButton = 2, kHand = 3, kIBeam = 4 };
    static constexpr const char* kArgumentName = "cursor";

    explicit MouseCursorService(CursorPlatform* platform) : platform_(platform) {}

    bool supportsCursor() const { return platform_ && platform_->supportsCursor(); }
    // 0, or the error the setter raises. name is null for a null string.
    int32_t setCursor(const char* name);
    const char* cursor() const { return nullptr; }

    // The kind of a cursor name; -1 for a name that is none of the five.
    static int32_t kindOf(const char* name);

private:
    CursorPlatform* platform_;
};

} // namespace qvmplus
