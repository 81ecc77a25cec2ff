// The change events a remote shared object of current script writes for a
// server: a property whose event the message buffer could not take stays
// unsent, and a stream that takes it marks it sent.
#include <gtest/gtest.h>

#include "api/net/SharedObjectObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/foundation/RecordStream.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/storage/SharedObjectCore.h"

namespace player::testing {
namespace {

namespace so = player::sharedobjects;

class SharedObjectChangeEventsTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
};

TEST_F(SharedObjectChangeEventsTest, AnEventTheBufferRefusedLeavesItsPropertyUnsent) {
    inContent("http://www.example.com/g.qvf", [&] {
        auto* objects =
            dynamic_cast<qvmplus::SharedObjectClass*>(toplevel->playerClassNamed("vantel.net:SharedObject"));
        ASSERT_NE(objects, nullptr);
        qvmplus::SharedObjectObject* object =
            objects->getRemote(str("game"), str("rtmp://media.example.com/app"), qvmplus::falseAtom, false);
        ASSERT_NE(object, nullptr);
        toplevel->setPublicProperty(object->get_data()->atom(), str("score"), core->intToAtom(5));
        object->copyDataToPeer();
        ScriptObject* legacy = object->storeObject()->dataObject();
        ASSERT_NE(legacy, nullptr);
        ScriptVariable* score = legacy->findVariableNamed("score");
        ASSERT_NE(score, nullptr);
        score->setExtraFlags(so::kPropertyChanged);

        for (bool newer : {false, true}) {
            // A buffer that refused a write before the events.
            Qmf0Stream refused(&player()->legacy(), 0);
            const uint8_t byte = 0;
            refused.stream().writeBytes(&byte, size_t(RecordStream::kMaxLength) + 1);
            EXPECT_FALSE(object->writeChangeEvents(refused.stream(), legacy, newer)) << newer;
            EXPECT_EQ(0, refused.size()) << newer;
            EXPECT_TRUE(refused.stream().overran()) << newer;
            EXPECT_EQ(so::kPropertyChanged, score->extraFlags()) << newer;
        }

        Qmf0Stream events(&player()->legacy(), 0);
        EXPECT_TRUE(object->writeChangeEvents(events.stream(), legacy, false));
        EXPECT_FALSE(events.stream().overran());
        // Event byte, length word, name length and name, then the value.
        EXPECT_GT(events.size(), 1 + 4 + 2 + 5);
        EXPECT_EQ(so::kPropertySent, score->extraFlags());
    });
}

} // namespace
} // namespace player::testing
