// The stream core behind a script NetStream, for the display objects that
// show one (Video, the stage video plane's object).
#pragma once

namespace player {
class NetStreamCore;
} // namespace player

namespace qvmplus {

class ScriptObject;

// The core of the stream's legacy peer (its native data), or null.
player::NetStreamCore* streamCoreOf(ScriptObject* stream);

} // namespace qvmplus
