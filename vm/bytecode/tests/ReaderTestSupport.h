// A core with a small class library read into a builtin domain, so that
// blocks read in a child domain can extend and implement its types.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/qasm/Assembler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/LoaderCore.h"
#include "vm/bytecode/QbcReader.h"

namespace qvmplus::testing {

inline const char* kLibrarySource = R"(
.class @object "Object"
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
.end
.class @int "int"
  extends "Object"
  flags final
.end
.class @number "Number"
  extends "Object"
  flags final
.end
.class @vector "Vector"
  extends "Object"
.end
.class @vobject "Vector$object"
  extends "Object"
.end
.class @vint "Vector$int"
  extends "Object"
.end
.method @ifaceInit
.end
.class @iface "IThing"
  flags interface
  iinit @ifaceInit
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @main
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "Number" id 5 @number
  class "Vector" id 6 @vector
  class "Vector$object" id 7 @vobject
  class "Vector$int" id 8 @vint
  class "IThing" id 9 @iface
.end
)";

struct LoadedLibrary {
    LoaderCore core;
    Domain builtinDomain;
    std::vector<uint8_t> libraryBytes = qasm::Assembler::assemble(kLibrarySource, "library");
    AotBlockInfo libraryInfo;
    BlockNativeInfo libraryBinding{&libraryInfo};

    LoadedLibrary() {
        QbcReader::readBlock(&core, ScriptBuffer::inPlace(libraryBytes.data(), libraryBytes.size()), nullptr,
                             &builtinDomain, &libraryBinding, 34);
    }
};

}  // namespace qvmplus::testing
