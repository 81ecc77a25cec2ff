// The adapters through which a player toplevel reads or writes one encoded
// value: made over the stream for one operation, they pass every byte to it
// and make the objects they read in the toplevel. The current encoding is
// read and written here, XMLDocuments as the player's documents; the older
// one is left to the VM's answer.
#pragma once

#include "player/core/ScriptQmf0Codec.h"

namespace player {

class PlayerObjectReader {
public:
    PlayerObjectReader(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input);
    qvmplus::Atom read() { return reader_.readAtom(); }

private:
    ScriptQmf3Input reader_;
};

class PlayerObjectWriter {
public:
    PlayerObjectWriter(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output);
    void write(qvmplus::Atom value) { writer_.writeAtom(value); }

private:
    ScriptQmf3Output writer_;
};

} // namespace player
