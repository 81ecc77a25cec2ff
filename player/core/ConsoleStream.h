// The VM console's output stream in the player: bytes are gathered into a
// line, and each line feed hands the line (without the feed) to the
// player's trace output. An unfinished line waits for its feed.
#pragma once

#include <string>

#include "vm/core/GCOutputStream.h"

namespace player {

class CorePlayer;

class ConsoleStream : public qvmplus::GCOutputStream {
public:
    // A new stream in gc whose lines go to player's trace.
    static ConsoleStream* create(HXgc::GC* gc, CorePlayer* player);

    void write(const char* text) override;
    // A NUL inside the run ends it early.
    void writeN(const char* bytes, size_t count) override;
    // The unfinished line.
    const std::string& pending() const { return line_; }

private:
    explicit ConsoleStream(CorePlayer* player) : player_(player) {}
    void put(char c);

    CorePlayer* player_;
    std::string line_;
};

} // namespace player
