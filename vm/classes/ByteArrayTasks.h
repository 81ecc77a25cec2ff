// Storage changes of a byte array whose buffer other workers share: each
// runs while every other thread of the group is stopped at a safepoint,
// keeps a script error it raised, and has it raised again on the requesting
// thread afterwards. The tasks live on the requester's stack.
#pragma once

#include <cstdint>

#include "gc/SafepointCoordinator.h"
#include "vm/classes/ByteArray.h"

namespace qvmplus {

class ScriptException;

class ByteArrayTask : public HXgc::vmbase::SafepointTask {
public:
    explicit ByteArrayTask(ByteArray* b) : byteArray(b) {}
    void run() override;
    // Runs the task (at a safepoint when the thread belongs to a group),
    // reloads the domain memory and raises a kept error.
    void runAndRethrow();

    ByteArray* byteArray;
    ScriptException* caught = nullptr;
    bool atSafepoint = false;

protected:
    virtual void work() = 0;
};

class ByteArraySetLengthTask : public ByteArrayTask {
public:
    ByteArraySetLengthTask(ByteArray* b, uint32_t length, bool fromScript)
        : ByteArrayTask(b), newLength(length), calledFromScript(fromScript) {}
    uint32_t newLength;
    bool calledFromScript;

protected:
    void work() override;
};

class ByteArrayClearTask : public ByteArrayTask {
public:
    using ByteArrayTask::ByteArrayTask;

protected:
    void work() override;
};

class ByteArrayCompareAndSwapLengthTask : public ByteArrayTask {
public:
    ByteArrayCompareAndSwapLengthTask(ByteArray* b, uint32_t expectedLength, uint32_t length)
        : ByteArrayTask(b), expected(expectedLength), newLength(length) {}
    uint32_t result = 0;
    uint32_t expected;
    uint32_t newLength;

protected:
    void work() override;
};

// Moves the storage of the private buffer the byte array works on into the
// shared buffer it used before, and points the byte array back at that.
class ByteArraySwapBufferTask : public ByteArrayTask {
public:
    ByteArraySwapBufferTask(ByteArray* b, const ByteArray::BufferRef& sharedBuffer)
        : ByteArrayTask(b), shared(sharedBuffer) {}
    ByteArray::BufferRef shared;

protected:
    void work() override;
};

} // namespace qvmplus
