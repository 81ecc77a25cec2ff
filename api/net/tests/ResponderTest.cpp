// The responder natives from C++ over a toplevel: what reaches the two
// functions, and what becomes of an error one of them throws.
#include <gtest/gtest.h>

#include <string>

#include "api/net/ResponderObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "vm/core/String.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::ResponderObject;

class ResponderTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    // A responder made by content of a site with the probe's note and fail
    // methods as its functions (either may be left out).
    void make(bool result, bool status, bool failing) {
        inContent("http://r.example.com/m.qvf", [&] {
            qvmplus::ClassClosure* probes = contentClass(toplevel, "ResponderProbe");
            qvmplus::ClassClosure* responders = toplevel->playerClassNamed("vantel.net:Responder");
            ASSERT_TRUE(probes && responders);
            Atom none[1] = {qvmplus::nullObjectAtom};
            probe = core->atomToScriptObject(probes->construct(0, none));
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(probe));
            const auto closure = [&](const char* name) {
                return toplevel->getPublicProperty(probe->atom(), str(name));
            };
            Atom argv[3] = {qvmplus::nullObjectAtom,
                            result ? closure(failing ? "fail" : "note") : qvmplus::nullObjectAtom,
                            status ? closure(failing ? "fail" : "note") : qvmplus::nullObjectAtom};
            responder =
                dynamic_cast<ResponderObject*>(core->atomToScriptObject(responders->construct(2, argv)));
            ASSERT_NE(nullptr, responder);
            pins.push_back(std::make_unique<qvmplus::ScriptObjectPin>(responder));
        });
    }
    std::string heard() {
        std::string out;
        inCore([&] {
            Atom heard = toplevel->getPublicProperty(probe->atom(), str("heard"));
            out = utf8(core->atomToString(heard));
        });
        return out;
    }
    void TearDown() override {
        inCore([&] { pins.clear(); });
        SystemApiTest::TearDown();
    }
    qvmplus::ScriptObject* probe = nullptr;
    ResponderObject* responder = nullptr;
    std::vector<std::unique_ptr<qvmplus::ScriptObjectPin>> pins;
};

TEST_F(ResponderTest, AMethodClosureKeepsItsReceiverAndASpanIsRecorded) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    session.start();
    session.setSpanThreshold(0);
    player()->tracing().setTelemetry(&session);
    make(true, false, false);
    inCore([&] {
        EXPECT_TRUE(ResponderObject::call(responder, responder->resultFunction(), str("one")->atom()));
        EXPECT_TRUE(ResponderObject::call(responder, responder->resultFunction(), str("two")->atom()));
        // Without a status function nothing is called and nothing raised.
        EXPECT_EQ(responder->statusFunction(), nullptr);
        EXPECT_FALSE(ResponderObject::call(responder, responder->statusFunction(), str("lost")->atom()));
    });
    EXPECT_EQ(heard(), "noted one,noted two");
    size_t spans = 0;
    for (const auto& record : sink.records) spans += record.name == ".ql.respondercall";
    EXPECT_EQ(spans, 3u);
    player()->tracing().setTelemetry(nullptr);
}

TEST_F(ResponderTest, AThrowingFunctionIsReportedAsUncaughtForTheMakersContext) {
    make(true, true, true);
    ReportCapture reports(player());
    inCore([&] {
        EXPECT_EQ(responder->context(), toplevel->codeContext()->securityContext);
        EXPECT_FALSE(ResponderObject::call(responder, responder->resultFunction(), str("x")->atom()));
        // The responder still works for the next answer.
        EXPECT_FALSE(ResponderObject::call(responder, responder->statusFunction(), str("y")->atom()));
    });
    const std::string text = reports.text();
    EXPECT_NE(text.find("Error: refused x"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: refused y"), std::string::npos) << text;
}

} // namespace
} // namespace player::testing
