// Settings, verbose output, interrupts and the stack limit of a VM core.
#include "vm/core/QvmCoreState.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gc/Platform.h"
#include "gc/SafepointCoordinator.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/String.h"

namespace qvmplus {

static_assert(QvmCoreState::kInterruptSafepoint == HXgc::vmbase::kSafepointInterrupt,
              "the safepoint coordinator posts the core's safepoint code");

void qvmLog(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    HXgc::platformWriteLog(buffer);
}

QvmCoreState::QvmCoreState(HXgc::GC* gc) : StringCore(gc) {}

QvmCoreState::~QvmCoreState() {
    // Entries still linked (an embedder's outermost pseudo frame) are let go.
    while (callStack && callStack->exitIfLinked()) {
    }
}

// ---- Verbose output

bool QvmCoreState::isVerboseFor(uint32_t mask, const MethodInfo* method) {
    bool any = (settings.verboseFlags & mask) != 0;
    if (!method || !any || !settings.verboseOnly) return any;
    if (verboseRules_.empty()) parseVerboseOnly();
    for (const std::unique_ptr<MethodRecognizer>& rule : verboseRules_)
        if (rule && rule->matches(this, method)) return true;
    return false;
}

void QvmCoreState::parseVerboseOnly() {
    // Quotes and commas between rules are skipped; a rule that cannot be
    // read stays as an empty entry, and the next one starts after its comma.
    const char* p = settings.verboseOnly;
    for (;;) {
        while (*p == ',' || *p == '"') ++p;
        if (!*p) break;
        const char* start = p;
        std::unique_ptr<MethodRecognizer> rule = MethodRecognizer::parse(p, ',');
        if (rule) {
            console.writeCString("verbose only for ");
            rule->describe(console);
            console.writeChar('\n');
        } else {
            console.writeCString("warning: not able to parse verbose only rule :")
                .writeCString(start)
                .writeChar('\n');
            p = start;
            while (*p && *p != ',') ++p;
        }
        verboseRules_.push_back(std::move(rule));
    }
}

uint32_t QvmCoreState::parseVerboseOptions(const char* text, const char** filterOut,
                                           CollectorVerboseOptions* gcOptions) {
    *filterOut = nullptr;
    uint32_t flags = 0;
    const char* p = text;
    while (p && *p) {
        const char* start = p;
        while (*p && *p != ',' && static_cast<signed char>(*p) >= 32)
            ++p; // signed: bytes above 127 end it too
        size_t n = size_t(p - start);
        auto is = [&](const char* word) {
            size_t w = std::strlen(word);
            return n >= w && std::strncmp(start, word, w) == 0;
        };
        if (is("parse"))
            flags |= VMSettings::kVerboseParse;
        else if (is("verify"))
            flags |= VMSettings::kVerboseVerify;
        else if (is("interp"))
            flags |= VMSettings::kVerboseInterp;
        else if (is("traits"))
            flags |= VMSettings::kVerboseTraits;
        else if (is("builtins"))
            flags |= VMSettings::kVerboseBuiltins;
        else if (is("execpolicy"))
            flags |= VMSettings::kVerboseExecPolicy;
        else if (is("memstats")) {
            if (gcOptions) gcOptions->memstats = true;
        } else if (is("sweep")) {
            if (gcOptions) gcOptions->sweep = true;
        } else if (is("occupancy")) {
            if (gcOptions) gcOptions->occupancy = true;
        } else {
            if (!*filterOut) *filterOut = start;
        }
        if (*p != ',') break;
        ++p;
    }
    return flags;
}

// ---- Interrupts

void QvmCoreState::requestInterrupt(int32_t code) {
    int32_t pending = interruptCode.load();
    for (;;) {
        if (pending == kInterruptSafepoint) {
            // The safepoint request stays; the code follows after the stop.
            keptInterruptCode.store(code);
            if (interruptCode.load() == kInterruptSafepoint) return;
            // The request was answered or withdrawn meanwhile: post the kept
            // code unless the core's thread took it already.
            code = keptInterruptCode.exchange(0);
            if (code == 0) return;
            pending = interruptCode.load();
            continue;
        }
        if (interruptCode.compare_exchange_weak(pending, code)) {
            // Compiled methods see it at their next entry.
            entryStackLimit.store(~uintptr_t(0));
            return;
        }
    }
}

void QvmCoreState::serviceInterrupt(Toplevel* toplevel, bool deliverNow) {
    int32_t code = interruptCode.exchange(0);
    // Lowered before the code is delivered, which may throw.
    refreshEntryStackLimit();
    if (code == kInterruptSafepoint) {
        HXgc::vmbase::answerSafepointRequest();
        if (keptInterruptCode.load() != 0 && deliverNow) {
            int32_t kept = keptInterruptCode.exchange(0);
            if (kept != 0) interrupt(toplevel, kept);
        }
        return;
    }
    if (code == 0) return;
    if (deliverNow) {
        keptInterruptCode.store(0);
        interrupt(toplevel, code);
    } else {
        keptInterruptCode.store(code);
    }
}

// ---- The stack limit

void QvmCoreState::setNativeStackBound(uintptr_t limit) {
    nativeStackLimit = limit;
    if (!interruptPending()) setCodeStackLimit(limit);
}

void QvmCoreState::setStackBoundFromPlatform(size_t headroom) {
    uintptr_t base = uintptr_t(HXgc::platformStackBase());
    size_t size = HXgc::platformStackSize();
    setNativeStackBound(base - size + headroom);
}

void QvmCoreState::onStackLimit(Toplevel* toplevel) {
    if (interruptPending()) serviceInterrupt(toplevel, true);
    stackOverflow(toplevel);
}

namespace {
thread_local Toplevel* tRegExpToplevel = nullptr;
}

void QvmCoreState::setRegExpToplevel(Toplevel* toplevel) {
    tRegExpToplevel = toplevel;
}

void QvmCoreState::checkStackForRegExp() {
    Toplevel* toplevel = tRegExpToplevel;
    if (!toplevel) return;
    char here;
    if (uintptr_t(&here) < codeStackLimit) onStackLimit(toplevel);
}

} // namespace qvmplus
