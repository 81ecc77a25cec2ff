// The self-describing object protocol of the telemetry codec. An object
// names its traits (class name, sealed member names, dynamic flag) and
// writes its own sealed members in traits order; objects the reader builds
// also read their members back by name. Every object and every container
// of the codec carries a reference count and a cycle-group link.
#pragma once

#include <cstdint>

namespace player {

class QmfCodecContext;
class QmfCycleGroup;
class QmfObject;
class QmfReader;
class TelemetryQmfWriter;

// A class description. The static traits of the record classes live for the
// whole run: they are neither owned (the class registry never deletes them)
// nor transient (the writer remembers them, so a class crosses the wire in
// full once per session).
class QmfTraits {
public:
    virtual ~QmfTraits() = default;
    // A new object of this class for the reader, or null.
    virtual QmfObject* newInstance(QmfCodecContext* context) const {
        (void)context;
        return nullptr;
    }
    virtual const char* className() const = 0;
    virtual uint32_t memberCount() const = 0;
    // Null outside 0 .. memberCount() - 1.
    virtual const char* memberName(uint32_t index) const = 0;
    virtual bool isDynamic() const = 0;
    virtual bool owned() const { return false; }
    virtual bool transient() const { return false; }
    // Traits the reader builds collect their member names.
    virtual void addMemberName(const char* name) { (void)name; }
    // Traits the reader builds are counted by the tables and objects that
    // hold them; static traits ignore both.
    virtual void retainTraits() const {}
    virtual void releaseTraits() const {}
};

// Traits fixed at compile time: a class name and its member names.
class QmfStaticTraits : public QmfTraits {
public:
    constexpr QmfStaticTraits(const char* name, const char* const* members, uint32_t count)
        : name_(name), members_(members), count_(count) {}
    const char* className() const override { return name_; }
    uint32_t memberCount() const override { return count_; }
    const char* memberName(uint32_t index) const override {
        return index < count_ ? members_[index] : nullptr;
    }
    bool isDynamic() const override { return false; }

private:
    const char* name_;
    const char* const* members_;
    uint32_t count_;
};

// The reference count and cycle group of every container and object. A
// member of a cycle group counts on the group: the group's last release
// destroys every member together.
class QmfCounted {
public:
    virtual ~QmfCounted();
    void retain();
    // The last release deletes the object (or, in a group, the group).
    void release();
    int32_t referenceCount() const { return count_; }
    QmfCycleGroup* cycleGroup() const { return group_; }
    // How many references this container holds on members of the group
    // (a cycle group's count leaves them out).
    virtual int32_t referencesInto(const QmfCycleGroup* group) const {
        (void)group;
        return 0;
    }
    // Releases every reference the container holds; a cycle group does this
    // for all its members before it deletes any.
    virtual void releaseContents() {}
    // The stream marker of the container's kind (7 to 17).
    virtual uint8_t kind() const { return 255; }
    // Counted containers alive in the process (leak checks).
    static int64_t liveCount();

protected:
    // Stack objects are never counted: both operations are then no-ops.
    explicit QmfCounted(bool counted = true);
    QmfCounted(const QmfCounted&) = delete;
    QmfCounted& operator=(const QmfCounted&) = delete;

private:
    friend class QmfCycleGroup;
    int32_t count_ = 1;
    bool counted_;
    QmfCycleGroup* group_ = nullptr;
    QmfCounted* groupNext_ = nullptr;
};

class QmfObject : public QmfCounted {
public:
    uint8_t kind() const override { return 10; }
    virtual const QmfTraits* getTraits() const = 0;
    // The sealed member values, in traits order.
    virtual void writeMembers(TelemetryQmfWriter& writer) const = 0;
    // Reads the value of one sealed member; false leaves it to be skipped.
    virtual bool readMember(QmfReader& reader, const char* name) {
        (void)reader;
        (void)name;
        return false;
    }
    // Dynamic members, for writing: each name in turn, then null.
    virtual const char* nextDynamicName() const { return nullptr; }
    // The value of the member nextDynamicName named last.
    virtual void writeDynamicValue(TelemetryQmfWriter& writer) const { (void)writer; }
    // Reads one dynamic member's value; false leaves it to be skipped.
    virtual bool readDynamicMember(QmfReader& reader, const char* name) {
        (void)reader;
        (void)name;
        return false;
    }
    // A transient object (a record built on the stack) reserves an object
    // index when written, its address never remembered.
    virtual bool transient() const { return false; }

protected:
    explicit QmfObject(bool counted = true) : QmfCounted(counted) {}
};

} // namespace player
