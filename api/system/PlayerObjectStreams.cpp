#include "api/system/PlayerObjectStreams.h"

#include "vm/classes/ObjectEncodingTypes.h"

namespace player {

PlayerObjectReader::PlayerObjectReader(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input)
    : reader_(toplevel, input, qvmplus::ObjectEncodingTypes::of(toplevel)) {}

PlayerObjectWriter::PlayerObjectWriter(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output)
    : writer_(toplevel, output, qvmplus::ObjectEncodingTypes::of(toplevel)) {}

} // namespace player
