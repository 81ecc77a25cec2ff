#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "player/net/localconnection/ConnectionSegment.h"
#include "player/net/localconnection/SharedSegment.h"

namespace player {
namespace {

// A semaphore of the test's own, so that runs beside each other and the
// players of the machine never share it.
struct TestSemaphore {
    TestSemaphore() : name("/nimbra-lc-test-" + std::to_string(getpid())) { sem_unlink(name.c_str()); }
    ~TestSemaphore() {
        if (handle != SEM_FAILED) sem_close(handle);
        sem_unlink(name.c_str());
    }
    int value() {
        if (handle == SEM_FAILED) handle = sem_open(name.c_str(), 0);
        int v = -1;
        if (handle != SEM_FAILED) sem_getvalue(handle, &v);
        return v;
    }
    ConnectionSegment::Options options(uint32_t waitMs = 200) const {
        ConnectionSegment::Options o;
        o.semaphoreName = name;
        o.lockWaitMs = waitMs;
        return o;
    }
    std::string name;
    sem_t* handle = SEM_FAILED;
};

int32_t attachCount(int32_t id) {
    SharedSegmentStatus status;
    status.attachCount = 99;
    return sharedSegmentControl(id, kSharedSegmentStatus, &status) == 0 ? status.attachCount : -1;
}

TEST(LocalConnectionSegment, TwoManagersShareOneBlockAndTheSecondKeepsItsTable) {
    TestSemaphore sem;
    auto first = std::make_unique<ConnectionSegment>(sem.options());
    ASSERT_TRUE(first->hasSegment());
    const int32_t id = first->segmentId();
    EXPECT_EQ(attachCount(id), 1);
    ASSERT_TRUE(first->registry().addListener("_chat", 0, 2, '3'));
    {
        ConnectionSegment second(sem.options());
        ASSERT_TRUE(second.hasSegment());
        EXPECT_EQ(second.memory(), first->memory());
        EXPECT_EQ(second.segmentId(), id);
        EXPECT_EQ(second.key(), 0x53414E44);
        EXPECT_EQ(attachCount(id), 2);
        EXPECT_EQ(second.registry().listenerKind("_chat", 0), 3) << "the second manager reset the table";
    }
    EXPECT_EQ(attachCount(id), 1);
    first.reset();
    // The last one out removes the segment; a new one starts empty.
    EXPECT_EQ(attachCount(id), -1);
    ConnectionSegment third(sem.options());
    ASSERT_TRUE(third.hasSegment());
    EXPECT_NE(third.segmentId(), id);
    EXPECT_EQ(third.registry().listenerKind("_chat", 0), 0);
    EXPECT_EQ(sem.value(), 1);
}

TEST(LocalConnectionSegment, PerUserKeysAndNames) {
    // Computed independently of the code under test.
    struct Case {
        uint32_t user;
        uint32_t key;
    } cases[] = {{501, 59918130u}, {1000, 3418588408u}, {0, 3071522579u}, {1073774593u, 1u}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionSegment::userKey(c.user), c.key) << c.user;
        EXPECT_EQ(ConnectionSegment::semaphoreNameFor(true, c.user), std::to_string(c.key)) << c.user;
    }
    EXPECT_EQ(ConnectionSegment::semaphoreNameFor(false, 501), "HalvexSemaphoreDig");
    TestSemaphore sem;
    ConnectionSegment::Options o = sem.options();
    o.perUser = true;
    o.userId = 1073774593u;
    ConnectionSegment user(o);
    EXPECT_EQ(user.key(), 1);
    ConnectionSegment global(sem.options());
    EXPECT_NE(user.segmentId(), global.segmentId());
}

TEST(LocalConnectionSegment, TheLockNestsAndPostsOnce) {
    TestSemaphore sem;
    ConnectionSegment a(sem.options());
    ConnectionSegment b(sem.options());
    ASSERT_EQ(sem.value(), 1);
    const uint32_t before = ConnectionSegment::ticks60();
    EXPECT_EQ(a.lock(), 1);
    EXPECT_GE(a.lockTime(), before);
    EXPECT_LE(a.lockTime(), ConnectionSegment::ticks60());
    EXPECT_EQ(sem.value(), 0);
    EXPECT_EQ(a.lock(), 2);
    // Another manager of the kind on this thread nests too.
    EXPECT_EQ(b.lock(), 3);
    EXPECT_EQ(b.release(), 2);
    EXPECT_EQ(a.release(), 1);
    EXPECT_EQ(sem.value(), 0);
    EXPECT_EQ(a.release(), 0);
    EXPECT_EQ(sem.value(), 1);
    // An unlock without a lock does not raise the semaphore above one.
    EXPECT_EQ(a.release(), 0);
    EXPECT_EQ(sem.value(), 1);
}

TEST(LocalConnectionSegment, ASemaphoreHeldPastTheBoundFailsTheLock) {
    TestSemaphore sem;
    ConnectionSegment a(sem.options(100));
    ASSERT_TRUE(a.hasSegment());
    ASSERT_EQ(sem.value(), 1);
    ASSERT_EQ(sem_wait(sem.handle), 0);
    EXPECT_EQ(a.lock(), 0);
    EXPECT_FALSE(a.registry().addListener("_x", 0, 2, '3'));
    // A manager built while the semaphore is held has no segment.
    ConnectionSegment late(sem.options(100));
    EXPECT_FALSE(late.hasSegment());
    EXPECT_EQ(late.lock(), 0);
    sem_post(sem.handle);
    EXPECT_EQ(a.lock(), 1);
    EXPECT_EQ(a.release(), 0);
}

TEST(LocalConnectionSegment, RegistryOperationsRefuseWhatTheyDoNotKnow) {
    const int32_t id = sharedSegmentGet(0x7E570001, 64);
    ASSERT_GE(id, 0);
    EXPECT_EQ(sharedSegmentGet(0x7E570001, 128), id) << "an existing key gives its segment";
    SharedSegmentStatus status;
    EXPECT_EQ(sharedSegmentControl(id, kSharedSegmentSet, &status), -1);
    void* memory = sharedSegmentAttach(id);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(attachCount(id), 1);
    EXPECT_EQ(sharedSegmentDetach(memory), 0);
    int dummy = 0;
    EXPECT_EQ(sharedSegmentDetach(&dummy), -1);
    EXPECT_EQ(sharedSegmentControl(id, kSharedSegmentRemove, nullptr), 0);
    EXPECT_EQ(sharedSegmentControl(id, kSharedSegmentStatus, &status), -1);
    EXPECT_EQ(sharedSegmentControl(id, kSharedSegmentRemove, nullptr), -1);
    EXPECT_EQ(sharedSegmentAttach(id), nullptr);
    EXPECT_NE(sharedSegmentGet(0x7E570001, 64), id) << "a removed key makes a new segment";
}

} // namespace
} // namespace player
