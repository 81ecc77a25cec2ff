#include "vm/bytecode/DomainEnv.h"

#include <algorithm>

#include "gc/Telemetry.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

DomainMemoryBuffer::~DomainMemoryBuffer() {
    for (DomainEnv* env : subscribers_) {
        auto& s = env->subscriptions_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
        if (env->memoryObject_ == this) env->setDomainMemoryObject(nullptr);
    }
}

bool DomainMemoryBuffer::addSubscriber(DomainEnv* env) {
    if (length() < kMinimumLength) return false;
    removeSubscriber(env);
    subscribers_.push_back(env);
    env->subscriptions_.push_back(this);
    env->setDomainMemoryRange(data(), length());
    return true;
}

bool DomainMemoryBuffer::removeSubscriber(DomainEnv* env) {
    auto it = std::find(subscribers_.begin(), subscribers_.end(), env);
    if (it == subscribers_.end()) return false;
    subscribers_.erase(it);
    auto& s = env->subscriptions_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    return true;
}

void DomainMemoryBuffer::notifySubscribers() {
    for (DomainEnv* env : subscribers_) env->setDomainMemoryRange(data(), length());
}

DomainEnv* DomainEnv::create(QvmCore* core, Domain* domain, DomainEnv* base) {
    DomainEnv* env = makeExact<DomainEnv>(core->gc(), domain, base);
    env->core_ = core;
    core->addLiveDomainEnv(env);
    return env;
}

DomainEnv::DomainEnv(Domain* domain, DomainEnv* base)
    : domain_(domain), scratch_(new uint8_t[kScratchSize]()), memoryBase_(scratch_.get()),
      memorySize_(kScratchSize) {
    levels_.push_back(this);
    if (base)
        for (DomainEnv* e : base->levels_) levels_.push_back(e);
}

DomainEnv::~DomainEnv() {
    while (!subscriptions_.empty()) subscriptions_.back()->removeSubscriber(this);
}

Toplevel* DomainEnv::findToplevel() const {
    for (DomainEnv* e : levels_)
        if (Toplevel* t = e->toplevel()) return t;
    return nullptr;
}

void DomainEnv::setDomainMemoryRange(uint8_t* base, uint32_t size) {
    memoryBase_ = base;
    memorySize_ = int32_t(size) < 0 ? 0x7FFFFFFFu : size;
    HXgc::Telemetry* telemetry = core_ ? core_->gc()->telemetry : nullptr;
    if (telemetry && telemetry->isEnabled())
        telemetry->writeInt(".mem.bytearray.retort", int32_t(memorySize_ >> 10));
}

bool DomainEnv::setDomainMemoryObject(DomainMemoryBuffer* buffer) {
    if (!buffer) {
        if (memoryObject_) unsubscribeFrom(memoryObject_);
        memoryObject_ = nullptr;
        setDomainMemoryRange(scratch_.get(), kScratchSize);
        return true;
    }
    if (!subscribeTo(buffer)) return false;
    if (memoryObject_ && memoryObject_ != buffer) unsubscribeFrom(memoryObject_);
    memoryObject_ = buffer;
    return true;
}

} // namespace qvmplus
