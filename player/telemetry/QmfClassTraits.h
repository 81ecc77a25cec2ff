// Traits the reader builds from inline traits: the class name, the member
// names (owned copies) and the dynamic flag. They are owned and counted:
// the read tables and every object of the class hold them. The registered
// variant stands for a class the registry knows, whose traits make the
// objects and name the class.
#pragma once

#include <cstdint>
#include <vector>

#include "player/telemetry/QmfObject.h"

namespace player {

class QmfClassTraits : public QmfTraits {
public:
    QmfClassTraits(const char* className, bool dynamic);
    ~QmfClassTraits() override;

    QmfObject* newInstance(QmfCodecContext* context) const override;
    const char* className() const override { return name_; }
    uint32_t memberCount() const override { return uint32_t(members_.size()); }
    const char* memberName(uint32_t index) const override {
        return index < members_.size() ? members_[index] : nullptr;
    }
    bool isDynamic() const override { return dynamic_; }
    bool owned() const override { return true; }
    void addMemberName(const char* name) override;
    void retainTraits() const override { ++count_; }
    void releaseTraits() const override {
        if (--count_ == 0) delete this;
    }

private:
    char* name_;
    std::vector<char*> members_;
    bool dynamic_;
    mutable int32_t count_ = 0;
};

// The wire's member list of a class the registry knows, with the known
// class making the objects.
class QmfRegisteredTraits : public QmfClassTraits {
public:
    QmfRegisteredTraits(const QmfTraits* registered, bool dynamic)
        : QmfClassTraits(registered->className(), dynamic), registered_(registered) {}
    QmfObject* newInstance(QmfCodecContext* context) const override {
        return registered_->newInstance(context);
    }
    const char* className() const override { return registered_->className(); }
    const QmfTraits* registered() const { return registered_; }

private:
    const QmfTraits* registered_;
};

} // namespace player
