// The native half of vantel.system:System, a class of static members only:
// the memory figures of the collector and the process, the collection
// requests, the clipboard write, the code-page switch, the debugger's pause
// and resume, the script exit, the VM version text, the single IME object
// and the disposal of XML trees. Every native runs with the class object as
// receiver and reaches the core, the collector and the player through it.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;
class XMLObject;

class SystemClass : public ClassClosure {
public:
    explicit SystemClass(VTable* cvtable);
    ~SystemClass() override;

    // The IME object of the static theIME, made (and its constructor run)
    // on first use.
    ScriptObject* get_ime();
    // TypeError 2007 for null; IllegalOperationError 2176 unless the player
    // grants the caller privileged actions. The platform has no clipboard
    // to write to, so nothing else happens.
    void setClipboard(String* text);

    // Pages in use in the collected heap, in bytes.
    double get_totalMemoryNumber();
    // Pages the heap holds beyond those in use, in bytes, in unsigned 32-bit
    // arithmetic.
    double get_freeMemory();
    // The process's private resident pages, in bytes; 0 when the system
    // cannot tell.
    double get_privateMemory();
    // The process's CPU seconds per processor for content of the player's
    // trusted domain; exactly 0 for any other.
    double get_processCPUUsage();

    bool get_useCodePage();
    void set_useCodePage(bool on);
    String* get_vmVersion();

    // Only with a debugger attached to the core; nothing otherwise.
    void pause();
    void resume();
    // SecurityError 2018 unless VANTEL_ENABLE_EXIT is set; then an orderly
    // end with the code as the process status (never the C library's exit
    // inside script frames).
    void exit(uint32_t code);
    // Requests a full collection (run when the last thread leaves the
    // collector) for application or trusted content, or with a debugger;
    // for any other content nothing at all.
    void gc();
    // NaN counts as 0.75; the collector clamps to 0.25 .. 1.0 and collects
    // at once when more of its budget is used.
    void pauseForGCIfCollectionImminent(double threshold);
    // Null does nothing; otherwise every node below the node is detached
    // and emptied at once.
    void disposeXML(XMLObject* node);

    static constexpr const char* kVmVersion = "2.1 sec squall";
    static constexpr int32_t kNotUserInvokedError = 2176;
};

} // namespace qvmplus
