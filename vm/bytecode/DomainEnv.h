// The run-time side of a domain: the script environments of the scripts
// that define its names, the toplevel of its code and the domain memory,
// the byte range the domain-memory instructions address. Environments chain
// like their domains.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/core/MemberList.h"
#include "vm/core/MemberMap.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class Domain;
class DomainEnv;
class MethodInfo;
class QvmCore;
class ScriptEnv;
class Toplevel;

// What domain memory needs of a byte array: its bytes, its length, and the
// environments to tell when the buffer moves or changes size.
class DomainMemoryBuffer {
public:
    // A buffer shorter than this cannot be domain memory.
    static constexpr uint32_t kMinimumLength = 1024;

    virtual ~DomainMemoryBuffer();
    virtual uint8_t* data() = 0;
    virtual uint32_t length() const = 0;

    // Adds env (once) and points its range at the buffer; false when the
    // buffer is too short.
    bool addSubscriber(DomainEnv* env);
    bool removeSubscriber(DomainEnv* env);
    size_t subscriberCount() const { return subscribers_.size(); }
    // Called by the owner after the buffer has moved or been resized.
    void notifySubscribers();

private:
    std::vector<DomainEnv*> subscribers_;
};

// A managed object; the core keeps a weak list of the live ones. The script
// environments and the toplevel are kept alive by the block environments
// that made them, so they are held weakly here.
class DomainEnv : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kScratchSize = 1024;

    static DomainEnv* create(QvmCore* core, Domain* domain, DomainEnv* base);
    ~DomainEnv() override;

    Domain* domain() const { return domain_; }
    DomainEnv* base() const { return levels_.size() > 1 ? levels_[1] : nullptr; }
    // This environment, its base, …, the root's, nearest first.
    const MemberList<DomainEnv>& levels() const { return levels_; }

    Toplevel* toplevel() const { return toplevel_.get(); }
    void setToplevel(Toplevel* t) { toplevel_ = t; }
    // This environment's toplevel, else the nearest base's; null when none has one.
    Toplevel* findToplevel() const;

    // A script's initializer to its script environment (get: null when none
    // or when it was collected).
    using ScriptEnvTable = MemberMap<member::Strong<const MethodInfo>, member::Weak<ScriptEnv>>;
    const ScriptEnvTable& scriptEnvs() const { return scriptEnvs_; }
    void setScriptEnv(const MethodInfo* m, ScriptEnv* env) { scriptEnvs_.set(m, env); }

    uint8_t* domainMemoryBase() const { return memoryBase_; }
    uint32_t domainMemorySize() const { return memorySize_; }
    DomainMemoryBuffer* domainMemoryObject() const { return memoryObject_; }
    // A size that is negative as a signed number is clamped to 2^31 − 1. The
    // new size (in KB) is reported to the collector's telemetry when active,
    // as the metric ".mem.bytearray.retort".
    void setDomainMemoryRange(uint8_t* base, uint32_t size);
    // Null detaches and restores the scratch memory. False, changing
    // nothing, for a buffer shorter than 1,024 bytes.
    bool setDomainMemoryObject(DomainMemoryBuffer* buffer);
    bool subscribeTo(DomainMemoryBuffer* buffer) { return buffer->addSubscriber(this); }
    bool unsubscribeFrom(DomainMemoryBuffer* buffer) { return buffer->removeSubscriber(this); }

    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, domain_, toplevel_, scriptEnvs_, levels_)

private:
    DomainEnv(Domain* domain, DomainEnv* base);
    friend class DomainMemoryBuffer;
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);

    QvmCore* core_ = nullptr;
    HXgc::GCMember<Domain> domain_;
    HXgc::GCWeakMember<Toplevel> toplevel_;
    ScriptEnvTable scriptEnvs_;
    std::unique_ptr<uint8_t[]> scratch_;
    uint8_t* memoryBase_;
    uint32_t memorySize_;
    DomainMemoryBuffer* memoryObject_ = nullptr;
    // Buffers this environment subscribes to, so that it leaves them when it goes.
    std::vector<DomainMemoryBuffer*> subscriptions_;
    MemberList<DomainEnv> levels_;
};

} // namespace qvmplus
