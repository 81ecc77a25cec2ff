#include "api/system/PlayerObjectStreams.h"

#include "vm/classes/ObjectEncodingTypes.h"

namespace player {

PlayerObjectReader::PlayerObjectReader(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input)
    : reader_(toplevel, input, false) {}

PlayerObjectWriter::PlayerObjectWriter(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output)
    : writer_(toplevel, output, false) {}

} // namespace player
