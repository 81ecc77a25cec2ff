#include "api/system/ExternalInterfaceClass.h"

#include "api/system/shared/ApiRoutines.h"

namespace qvmplus {

ExternalInterfaceClass::ExternalInterfaceClass(VTable* cvtable)
    : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

} // namespace qvmplus
