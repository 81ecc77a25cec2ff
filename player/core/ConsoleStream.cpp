#include "player/core/ConsoleStream.h"

#include <cstring>

#include "player/core/CorePlayer.h"

namespace player {

ConsoleStream* ConsoleStream::create(HXgc::GC* gc, CorePlayer* player) {
    return new (gc->allocate(sizeof(ConsoleStream), HXgc::GC::kFinalize)) ConsoleStream(player);
}

void ConsoleStream::put(char c) {
    if (c != '\n') {
        line_ += c;
        return;
    }
    std::string line;
    line.swap(line_);
    if (player_) player_->tracing().trace(line.c_str());
}

void ConsoleStream::write(const char* text) {
    if (!text) return;
    for (; *text; ++text) put(*text);
}

void ConsoleStream::writeN(const char* bytes, size_t count) {
    for (size_t i = 0; i < count && bytes[i]; i++) put(bytes[i]);
}

} // namespace player
