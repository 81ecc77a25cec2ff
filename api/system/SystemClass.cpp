#include "api/system/SystemClass.h"

#include <cmath>
#include <cstdlib>

#include "api/system/IMEClass.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/Platform.h"
#include "host/mach/HostKernel.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/foundation/PlayerClock.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/E4XNode.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/Debugger.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The static theIME is the class's only slot.
constexpr uint32_t kImeSlot = 0;
constexpr double kCollectorPageBytes = 4096.0;
constexpr double kDefaultImminence = 0.75;

player::CorePlayer* playerOfSystem(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    return core ? core->player() : nullptr;
}

} // namespace

SystemClass::SystemClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
}

SystemClass::~SystemClass() = default;

ScriptObject* SystemClass::get_ime() {
    if (ScriptObject* ime = slotObject(kImeSlot)) return ime;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    ClassClosure* imeClass = toplevel->playerClassNamed("vantel.system:IME");
    if (!imeClass) return nullptr;
    Atom argv[1] = {imeClass->atom()};
    ScriptObject* ime = QvmCore::atomToScriptObject(imeClass->construct(0, argv));
    storeSlotCoerced(kImeSlot, ime ? ime->atom() : nullObjectAtom);
    return ime;
}

void SystemClass::setClipboard(String* text) {
    player::checkNullArgumentForClass(this, text, "text");
    player::CorePlayer* player = playerOfSystem(this);
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    if (!player || !legacyOf(*player).isPrivilegedContext(context))
        toplevel()->raiseIllegalOperationError(kNotUserInvokedError);
    // The platform's clipboard layer takes the window and the UTF-8 text and
    // does nothing with either on this platform.
}

double SystemClass::get_totalMemoryNumber() {
    return double(core()->gc()->heap->allocatedPages()) * kCollectorPageBytes;
}

double SystemClass::get_freeMemory() {
    HXgc::GCHeap* heap = core()->gc()->heap;
    return double(uint32_t(heap->freePages() * uint32_t(kCollectorPageBytes)));
}

double SystemClass::get_privateMemory() {
    return double(HXgc::platformPrivateResidentPages()) * double(hostkernel::systemPageSize());
}

double SystemClass::get_processCPUUsage() {
    player::CorePlayer* player = playerOfSystem(this);
    if (!player || !urlChecksOf(*player).isTrustedDomainContent()) return 0.0;
    return player::processCpuSeconds();
}

bool SystemClass::get_useCodePage() {
    player::CorePlayer* player = playerOfSystem(this);
    return player && legacyOf(*player).codePageFlag();
}

void SystemClass::set_useCodePage(bool on) {
    if (player::CorePlayer* player = playerOfSystem(this)) legacyOf(*player).setCodePageFlag(on);
}

String* SystemClass::get_vmVersion() {
    return core()->internStaticLatin1(kVmVersion);
}

void SystemClass::pause() {
    if (!core()->debugger()) return;
    if (auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core())) core->pausePlayer();
}

void SystemClass::resume() {
    if (!core()->debugger()) return;
    if (auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core())) core->resumePlayer();
}

void SystemClass::exit(uint32_t code) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!std::getenv(player::PlayerQvmCore::kExitVariable))
        toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError,
                                      player::PlayerQvmCore::kErrorExitDisabled);
    if (!core) return;
    // The player quits in order and the platform ends the process with the
    // status once it is shut down.
    core->exitProcess(toplevel(), int32_t(code));
}

void SystemClass::gc() {
    if (!core()->debugger()) {
        const player::SecurityContext* context = player::currentSecurityContext(toplevel());
        const player::SandboxDomain* domain = context->domain();
        if (!domain || !(domain->isApplication() || domain->hasTrustFlag())) return;
    }
    // Only the request: the collector runs it when the last thread leaves.
    core()->gc()->policy.fullCollectionRequested = true;
}

void SystemClass::pauseForGCIfCollectionImminent(double threshold) {
    core()->gc()->pauseIfCollectionImminent(std::isnan(threshold) ? kDefaultImminence : threshold);
}

void SystemClass::disposeXML(XMLObject* node) {
    if (!node || !node->node()) return;
    node->node()->dispose();
}

// ---- IME

ScriptObject* IMEObject::createFor(ClassClosure* cls) {
    auto* ime = new (allocate(cls->ivtable(), sizeof(IMEObject))) IMEObject(cls->ivtable(), cls->prototype());
    static_cast<player::PlayerToplevel*>(cls->toplevel())->setImeObject(ime);
    return ime;
}

} // namespace qvmplus
