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
    String* name = methodName(method);
    if (!name) return false;
    for (const std::string& rule : verboseRules_) {
        if (rule.empty()) continue;
        if (int32_t(rule.size()) != name->length()) continue;
        bool same = true;
        for (int32_t i = 0; i < name->length() && same; ++i)
            same = name->codeUnitAt(i) == char16_t(uint8_t(rule[size_t(i)]));
        if (same) return true;
    }
    return false;
}

void QvmCoreState::parseVerboseOnly() {
    // Rules name methods; a rule that is no method name (a character below
    // 32 or above 126) fails and stays as an empty entry.
    const char* p = settings.verboseOnly;
    for (;;) {
        while (*p == ',' || *p == '"') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ',' && *end != '"') ++end;
        std::string rule(p, size_t(end - p));
        bool ok = !rule.empty();
        for (char c : rule) ok = ok && c > 32 && c < 127 && c != '"';
        if (ok) {
            verboseRules_.push_back(rule);
            console.writeCString("verbose only for ").writeCString(rule.c_str()).writeChar('\n');
        } else {
            verboseRules_.emplace_back();
            console.writeCString("warning: not able to parse verbose only rule :")
                .writeCString(p)
                .writeChar('\n');
        }
        p = end;
        if (*p) ++p;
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
