// Construction and teardown of a VM core, the API version table, the
// compatibility records, and the walks over the running frames.
#include "vm/core/QvmCore.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QCache.h"
#include "vm/core/Sampler.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"
#include "vm/core/TypeOps.h"

namespace qvmplus {

using HXgc::GC;
using HXgc::RCObject;

namespace {

struct ApiVersionRow {
    const char* name;
    uint32_t mask;
    int32_t inSeries[2];
};

constexpr ApiVersionRow kApiVersions[] = {
#define API_VERSION(number, name, mask, series0, series1) {#name, mask, {series0, series1}},
#include "vm/core/ApiVersions.def"
#undef API_VERSION
};
static_assert(sizeof(kApiVersions) / sizeof(kApiVersions[0]) == QvmCore::kApiVersionCount);
// The table numbers its rows 0, 1, 2, ...: a version number is its row.
constexpr bool numberedInOrder() {
    constexpr int32_t numbers[] = {
#define API_VERSION(number, name, mask, series0, series1) number,
#include "vm/core/ApiVersions.def"
#undef API_VERSION
    };
    for (int32_t i = 0; i < QvmCore::kApiVersionCount; ++i)
        if (numbers[i] != i) return false;
    return true;
}
static_assert(numberedInOrder());

constexpr const char* kConstantTexts[] = {
#define CONSTANT_STRING(field, text) text,
#include "vm/core/ConstantStrings.def"
#undef CONSTANT_STRING
};

constexpr const char* kWorkerStateTexts[] = {
#define WORKER_STATE(number, text) text,
#include "vm/core/WorkerStates.def"
#undef WORKER_STATE
};

constexpr uint32_t kInitialTableCapacity = 1024;

} // namespace

// ---- API versions

const char* QvmCore::apiVersionName(int32_t version) {
    return version >= 0 && version < kApiVersionCount ? kApiVersions[version].name : nullptr;
}

uint32_t QvmCore::apiVersionSeriesMask(int32_t version) {
    return version >= 0 && version < kApiVersionCount ? kApiVersions[version].mask : 0;
}

int32_t QvmCore::apiVersionFor(int32_t v, int32_t series) {
    if (v < 0 || v >= kApiVersionCount || series < 0 || series > 1) return kApiVmInternal;
    return kApiVersions[v].inSeries[series];
}

bool QvmCore::apiVersionFromName(const char* name, int32_t* version, int32_t* series) {
    if (!name) return false;
    for (int32_t i = 0; i < kApiVersionCount; ++i) {
        if (std::strcmp(kApiVersions[i].name, name) != 0) continue;
        *version = i;
        *series = (kApiVersions[i].mask & kSeriesNimbra) ? 0 : 1;
        return true;
    }
    return false;
}

// ---- Construction and teardown

String* QvmCore::typeDisplayName(const Traits* t) {
    if (!t) return kstr_asterisk;
    const TypeOps* ops = TypeOps::get();
    return ops ? ops->displayName(this, t) : QvmCoreState::typeDisplayName(t);
}

String* QvmCore::methodName(const MethodInfo* method) {
    const TypeOps* ops = TypeOps::get();
    return method && ops && ops->methodName ? ops->methodName(this, method) : nullptr;
}

int32_t QvmCore::methodNumber(const MethodInfo* method) {
    const TypeOps* ops = TypeOps::get();
    return method && ops && ops->methodNumber ? ops->methodNumber(this, method) : -1;
}

QvmCore::QvmCore(GC* gc, int32_t apiSeries)
    : QvmCoreState(gc), GCRoot(gc), apiSeries_(apiSeries),
      apiSeriesBit_(apiSeries >= 0 && apiSeries < 32 ? 1u << apiSeries : 0u), gcInterface_(gc, this) {
    console.reset();
    console.core = this;

    bindingsCache_ = QCache::create(gc, 32);
    metadataCache_ = QCache::create(gc, 1);
    signatureCache_ = QCache::create(gc, 32);

    versionedUris_ = HeapHashtable::create(gc, 2);

    stringTableCapacity_ = kInitialTableCapacity;
    namespaceTableCapacity_ = kInitialTableCapacity;
    stringTable_ = reinterpret_cast<String**>(allocTable(stringTableCapacity_, false));
    namespaceTable_ = reinterpret_cast<Namespace**>(allocTable(namespaceTableCapacity_, false));

    // The constants (all but the empty string, which comes last), as static
    // strings that refer to their texts.
    String** fields[] = {
#define CONSTANT_STRING(field, text) &field,
#include "vm/core/ConstantStrings.def"
#undef CONSTANT_STRING
    };
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i)
        if (fields[i] != &kstr_empty) storeCounted(*fields[i], internStaticLatin1(kConstantTexts[i]));
    kNaNAtom = allocDouble(vmNaN());

    // Made while no empty string is handed out, so each is a string of its
    // own (or the constant of that text).
    for (int i = 0; i < 128; ++i) storeCounted(oneCharStrings_[i], internFromLatin1(&kAsciiText[i], 1));
    for (int i = 0; i < 10; ++i) storeCounted(workerStates_[i], internStaticLatin1(kWorkerStateTexts[i]));
    storeCounted(booleanStrings_[0], kstr_false);
    storeCounted(booleanStrings_[1], kstr_true);

    // Last of all strings: from now on string creation hands out the empty
    // and one-character strings from these slots.
    storeCounted(kstr_empty, internStaticLatin1(""));
    adoptSharedStrings(kstr_empty, oneCharStrings_);

    defaultCompatibilityFlags_ = makeCompatibilityFlags(13);

    Namespace* ns = canonicalNamespace(
        makeNamespace(kstr_empty->atom(), kstr_empty, Namespace::kPublic, apiVersionFor(0, apiSeries_)));
    RCObject::incrementRef(ns);
    publicNamespace_ = ns;
    versionedUris_->add(kstr_empty->atom(), trueAtom);
    publicNamespaces_ = NamespaceSet::create(gc, kApiVersionCount);
    for (int32_t k = 0; k < kApiVersionCount; ++k) {
        Namespace* member = canonicalNamespace(
            makeNamespace(kstr_empty->atom(), kstr_empty, Namespace::kPublic, apiVersionFor(k, apiSeries_)));
        publicNamespaces_->setNs(k, member);
    }
    publicNamespaces_->setContainsAnyPublicNamespace();
}

void QvmCore::setConsoleStream(NonGCOutputStream* s) {
    console.gcStream = nullptr;
    console.stream = s;
}

void QvmCore::setConsoleStream(GCOutputStream* s) {
    console.gcStream = s;
    console.stream = nullptr;
}

QvmCore::~QvmCore() {
    bindingsCache_->flush();
    metadataCache_->flush();
    signatureCache_->flush();
    bindingsCache_ = metadataCache_ = signatureCache_ = nullptr;

    // Strings made from here on are ordinary ones.
    dropSharedStrings();

    for (uint32_t i = stringTableCapacity_; i-- > 0;) {
        auto word = reinterpret_cast<uintptr_t>(stringTable_[i]);
        if (word > kDeletedSlot) RCObject::decrementRef(stringTable_[i]);
    }
    freeTable(reinterpret_cast<uintptr_t*>(stringTable_));
    stringTable_ = nullptr;
    stringTableCapacity_ = 0;
    internedCount_ = internedDeleted_ = 0;
    for (uint32_t i = namespaceTableCapacity_; i-- > 0;)
        if (namespaceTable_[i]) RCObject::decrementRef(namespaceTable_[i]);
    freeTable(reinterpret_cast<uintptr_t*>(namespaceTable_));
    namespaceTable_ = nullptr;
    namespaceTableCapacity_ = 0;
    namespaceCount_ = 0;

    // The counted constants, in the reverse order of their slots.
    for (int i = 127; i >= 0; --i) RCObject::decrementRef(oneCharStrings_[i]);
    for (int i = 9; i >= 0; --i) RCObject::decrementRef(workerStates_[i]);
    String** fields[] = {
#define CONSTANT_STRING(field, text) &field,
#include "vm/core/ConstantStrings.def"
#undef CONSTANT_STRING
    };
    for (size_t i = sizeof(fields) / sizeof(fields[0]); i-- > 0;) {
        RCObject::decrementRef(*fields[i]);
        *fields[i] = nullptr;
    }
    RCObject::decrementRef(publicNamespace_);
    publicNamespace_ = nullptr;
    publicNamespaces_ = nullptr;
    RCObject::decrementRef(booleanStrings_[1]);
    RCObject::decrementRef(booleanStrings_[0]);
    versionedUris_ = nullptr;
    defaultCompatibilityFlags_ = nullptr;
    debugger_ = nullptr;
    setSampler(nullptr);

    // The members' and bases' destructors unregister the collector callback
    // and the root and clear the collector's core.
}

void QvmCore::setSampler(Sampler* sampler) {
    if (sampler_ == sampler) return;
    delete sampler_;
    sampler_ = sampler;
    entryHooks = sampler != nullptr || telemetrySampling_;
    refreshEntryStackLimit();
}

void QvmCore::setTelemetrySampler(HXgc::GCSampler* sampler) {
    if (!sampler) setTelemetrySampling(false);
    telemetrySampler_ = sampler;
}

void QvmCore::setTelemetrySampling(bool on) {
    telemetrySampling_ = on && telemetrySampler_;
    entryHooks = sampler_ != nullptr || telemetrySampling_;
    refreshEntryStackLimit();
}

String* QvmCore::pseudoFrameName(const char* name) {
    return sampler_ ? sampler_->fakeFrameName(name) : nullptr;
}

void QvmCore::takeDueSamples() {
    if (sampler_ && sampler_->samplePending.load(std::memory_order_relaxed)) [[unlikely]]
        sampler_->takeDueSamples();
    if (telemetrySampler_ && telemetrySampler_->samplePending.load(std::memory_order_relaxed)) [[unlikely]]
        telemetrySampler_->takeDueSamples();
}

void QvmCore::storeCounted(String*& field, String* value) {
    RCObject::incrementRef(value);
    field = value;
}

QvmCore* QvmCore::currentCore() {
    GC* gc = GC::current();
    return gc ? static_cast<QvmCore*>(static_cast<StringCore*>(gc->core)) : nullptr;
}

void QvmCore::setCacheSize(uint16_t bindings, uint16_t metadata, uint16_t signatures) {
    bindingsCache_->setCapacity(bindings);
    metadataCache_->setCapacity(metadata);
    signatureCache_->setCapacity(signatures);
}

// ---- Embedder operations with a base body

CompatibilityFlags* QvmCore::makeCompatibilityFlags(int32_t version) {
    auto* flags =
        new (gc()->allocate(sizeof(CompatibilityFlags), GC::kZero | GC::kContainsPointers | GC::kExact))
            CompatibilityFlags();
    flags->initForVersion(version);
    return flags;
}

int32_t QvmCore::messageLanguage() {
    if (messageLanguage_ < 0) messageLanguage_ = 0;
    return messageLanguage_;
}

// ---- Current code and frames

namespace {
std::atomic<const QvmCore::MethodFrameOps*> installedMethodFrameOps{nullptr};
} // namespace

void QvmCore::setMethodFrameOps(const MethodFrameOps* ops) {
    installedMethodFrameOps.store(ops, std::memory_order_release);
}

const QvmCore::MethodFrameOps* QvmCore::methodFrameOps() {
    return installedMethodFrameOps.load(std::memory_order_acquire);
}

CodeContext* QvmCore::currentCodeContext() {
    // A frame names its code context directly, or a method frame through its
    // block environment (read by the execution runtime); methods of builtin
    // blocks leave the choice to the frames below them.
    const MethodFrameOps* ops = methodFrameOps();
    for (ScriptCallFrame* f = callFrames; f; f = f->previous) {
        if (f->isCodeContextFrame()) return f->codeContext();
        CodeContext* context = nullptr;
        if (ops && f->isMethodFrame() && ops->codeContext(f->word, &context)) return context;
    }
    return nullptr;
}

CompatibilityFlags* QvmCore::currentCompatibilityFlags() {
    CodeContext* context = currentCodeContext();
    return context && context->compatibilityFlags ? context->compatibilityFlags : defaultCompatibilityFlags_;
}

bool QvmCore::stackTracesFromCallFrames() {
    CompatibilityFlags* flags = currentCompatibilityFlags();
    return !flags || flags->isSet(19);
}

MethodInfo* QvmCore::methodOfEnv(void* methodEnv) {
    const MethodFrameOps* ops = methodFrameOps();
    return ops ? ops->method(reinterpret_cast<uintptr_t>(methodEnv)) : nullptr;
}

} // namespace qvmplus
