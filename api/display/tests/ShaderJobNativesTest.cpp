// ShaderJob natives driven from C++ over a shader runtime that gives the
// tests' assembled program for any shader data (the player's own gives
// none): the targets' sizes and layouts, completion on a later frame with
// "complete" or at once without it, cancelling, the order of completions,
// a bitmap disposed meanwhile, any number of workers, and shutdown with
// jobs still queued; and a shader filter of the same runtime applied to a
// bitmap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/display/ShaderJobObject.h"
#include "api/display/ShaderObjects.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/geom/RectangleClass.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/ShaderJobService.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/tests/ShaderAssembler.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// Red fract(x / 5), green fract(y / 7), blue 0.25, alpha 1 at each pixel's
// centre.
ShaderProgram* gradientProgram() {
    ShaderAssembler a;
    a.konst(8, 1.0f / 5).konst(9, 1.0f / 7).konst(2, 0.25f).konst(3, 1.0f);
    a.loadX(4, 0).loadY(5, 0).op(ShaderOp::mul, 6, 8, 4).op(ShaderOp::fract, 0, 6);
    a.op(ShaderOp::mul, 7, 9, 5).op(ShaderOp::fract, 1, 7).store(0).op(ShaderOp::next).highest(9);
    return a.program();
}

class AssembledRuntime : public ShaderRuntime {
public:
    ShaderProgram* createProgram(const void*, int32_t kind, int32_t) override {
        ++asked;
        lastKind = kind;
        ShaderProgram* p = gradientProgram();
        p->outputChannels = channels;
        return p;
    }
    int32_t asked = 0, lastKind = 0, channels = 4;
};

class ShaderJobNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    // A service of `workers` workers over the test runtime, in place of the
    // player's.
    ShaderJobService* useWorkers(int32_t workers) {
        auto made = std::make_unique<ShaderJobService>(&player()->scriptClock().threadList(), workers);
        ShaderJobService* service = made.get();
        service->setRuntime(&runtime);
        player()->services().set(PlayerServiceSlot::shaderJobs, std::move(made));
        return service;
    }
    qvmplus::ScriptObject* make(const char* className, int32_t argc = 0, Atom* args = nullptr) {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        std::vector<Atom> argv(size_t(argc) + 1);
        argv[0] = cls->atom();
        for (int32_t i = 0; i < argc; ++i) argv[size_t(i) + 1] = args[i];
        return core->atomToScriptObject(cls->construct(argc, argv.data()));
    }
    qvmplus::ByteArrayObject* bytes() {
        return static_cast<qvmplus::ByteArrayObject*>(
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
    }
    qvmplus::ShaderObject* shaderWithData() {
        Atom code = bytes()->atom();
        return dynamic_cast<qvmplus::ShaderObject*>(make("vantel.display:Shader", 1, &code));
    }
    qvmplus::BitmapDataObject* bitmap(int32_t w, int32_t h) {
        Atom args[4] = {core->intToAtom(w), core->intToAtom(h), qvmplus::trueAtom,
                        core->uintToAtom(0x11223344)};
        return dynamic_cast<qvmplus::BitmapDataObject*>(make("vantel.display:BitmapData", 4, args));
    }
    qvmplus::ShaderJobObject* job(Atom target, int32_t w = 0, int32_t h = 0) {
        auto* j = dynamic_cast<qvmplus::ShaderJobObject*>(make("vantel.display:ShaderJob"));
        j->set_shader(shaderWithData());
        j->set_target(target);
        j->set_width(w);
        j->set_height(h);
        return j;
    }
    void listen(qvmplus::ShaderJobObject* j) {
        if (!listeners) listeners = loadDisplayTestClass(core, toplevel, "ShaderJobListeners");
        j->addEventListener(str("complete"), listener("hear"), false, 0, false);
    }
    qvmplus::ScriptObject* listener(const char* name) {
        return core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str(name)));
    }
    // The widths of the jobs heard, in order.
    std::string heard() {
        if (!listeners) return "";
        Atom order = toplevel->getPublicProperty(listeners->atom(), str("order"));
        return utf8(core->atomToString(order));
    }
    static std::vector<uint32_t> pixels(qvmplus::BitmapDataObject* b) {
        BitmapSurface* s = b->core()->surface();
        SurfaceLock lock(*s);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < s->height(); ++y) {
            int64_t stride;
            const uint8_t* row = s->pixelAddress(0, y, stride);
            for (int32_t x = 0; x < s->width(); ++x) {
                uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                out.push_back(v);
            }
        }
        return out;
    }
    static uint32_t expectedPixel(int32_t x, int32_t y) {
        auto channel = [](float v) { return uint32_t(std::lrint(v * 255.0f)); };
        float r = (float(x) + 0.5f) * (1.0f / 5), g = (float(y) + 0.5f) * (1.0f / 7);
        r -= std::floor(r), g -= std::floor(g);
        return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(0.25f);
    }

    AssembledRuntime runtime;
    qvmplus::ClassClosure* listeners = nullptr;
};

TEST_F(ShaderJobNativesTest, ABitmapTargetIsFilledOnALaterFrameAndAnnounced) {
    inContent("http://one.example/jobs.qvf", [&] {
        ShaderJobService* service = useWorkers(3);
        qvmplus::BitmapDataObject* target = bitmap(10, 10);
        qvmplus::ShaderJobObject* j = job(target->atom());
        listen(j);
        j->start(false);
        EXPECT_EQ(runtime.lastKind, ShaderRuntime::kJob);
        EXPECT_EQ(j->get_width(), 10);
        EXPECT_EQ(j->get_height(), 10);
        EXPECT_EQ(errorOf([&] { j->start(false); }), 2172) << "a job starts once";
        EXPECT_EQ(heard(), "") << "nothing is sent from start";
        for (int32_t i = 0; i < 200 && service->queuedJobs() > 0; ++i) {
            service->manager.startWorkers();
            service->tick();
            if (service->queuedJobs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(service->queuedJobs(), 0);
        EXPECT_EQ(heard(), "10");
        EXPECT_EQ(j->get_progress(), 1.0);
        const std::vector<uint32_t> p = pixels(target);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(p[size_t(y * 10 + x)], expectedPixel(x, y)) << x << "," << y;
    });
}

TEST_F(ShaderJobNativesTest, WaitingCompletesAtOnceWithoutAnEventAndCancelWritesNothing) {
    inContent("http://one.example/jobs.qvf", [&] {
        ShaderJobService* service = useWorkers(2);
        qvmplus::BitmapDataObject* target = bitmap(7, 5);
        qvmplus::ShaderJobObject* waited = job(target->atom());
        listen(waited);
        waited->start(true);
        EXPECT_EQ(service->queuedJobs(), 0);
        EXPECT_EQ(pixels(target)[size_t(4 * 7 + 6)], expectedPixel(6, 4));
        service->tick();
        EXPECT_EQ(heard(), "") << "a waiting start sends nothing";

        qvmplus::BitmapDataObject* untouched = bitmap(6, 6);
        const std::vector<uint32_t> before = pixels(untouched);
        qvmplus::ShaderJobObject* cancelled = job(untouched->atom());
        listen(cancelled);
        cancelled->start(false);
        cancelled->cancel();
        service->finishAll();
        service->tick();
        EXPECT_EQ(pixels(untouched), before);
        EXPECT_EQ(heard(), "");
    });
}

TEST_F(ShaderJobNativesTest, TargetsOfBadSizesAreRefused) {
    inContent("http://one.example/jobs.qvf", [&] {
        useWorkers(2);
        EXPECT_EQ(errorOf([&] { job(bytes()->atom(), 0, 4)->start(false); }), 2004);
        EXPECT_EQ(errorOf([&] { job(bytes()->atom(), 4, 0)->start(false); }), 2004);
        EXPECT_EQ(errorOf([&] { job(bytes()->atom(), 8192, 1)->start(false); }), 1000);
        EXPECT_EQ(errorOf([&] { job(bytes()->atom(), 1, 8192)->start(false); }), 1000);
        EXPECT_EQ(errorOf([&] { job(str("text")->atom(), 4, 4)->start(false); }), 2004);
        qvmplus::BitmapDataObject* gone = bitmap(4, 4);
        gone->dispose();
        EXPECT_EQ(errorOf([&] { job(gone->atom())->start(false); }), 2004);
    });
}

TEST_F(ShaderJobNativesTest, JobsCompleteInStartOrderAndADisposedBitmapGetsNothing) {
    inContent("http://one.example/jobs.qvf", [&] {
        ShaderJobService* service = useWorkers(4);
        qvmplus::BitmapDataObject* a = bitmap(3, 9);
        qvmplus::BitmapDataObject* disposed = bitmap(4, 9);
        qvmplus::ShaderJobObject* first = job(a->atom());
        qvmplus::ShaderJobObject* second = job(bytes()->atom(), 5, 9);
        qvmplus::ShaderJobObject* third = job(disposed->atom());
        for (auto* j : {first, second, third}) listen(j);
        for (auto* j : {first, second, third}) j->start(false);
        disposed->dispose();
        for (int32_t i = 0; i < 400 && service->queuedJobs() > 0; ++i) {
            service->manager.startWorkers();
            service->tick();
            if (service->queuedJobs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(service->queuedJobs(), 0);
        EXPECT_EQ(heard(), "3,5") << "the disposed bitmap's job sent nothing";
    });
}

// The bytes a job of `workers` workers writes into a byte array and a
// number vector of 4 × 37 × 23 values.
struct FloatTargets {
    std::vector<uint8_t> little, big;
    std::vector<double> numbers;
};

TEST_F(ShaderJobNativesTest, AnyNumberOfWorkersGivesTheSameValues) {
    std::vector<FloatTargets> results;
    for (int32_t workers : {1, 2, 16}) {
        inContent("http://one.example/jobs.qvf", [&] {
            ShaderJobService* service = useWorkers(workers);
            EXPECT_EQ(service->manager.usedWorkers(), workers);
            qvmplus::ByteArrayObject* little = bytes();
            little->set_endian(str("littleEndian"));
            qvmplus::ByteArrayObject* big = bytes();
            auto* numbers = static_cast<qvmplus::TypedVectorClass<qvmplus::DoubleVectorObject>*>(
                                toplevel->builtinClasses()->classAt(uint32_t(qvmplus::kClassVectorDouble)))
                                ->newVector(0);
            ASSERT_NE(numbers, nullptr);
            const Atom targets[] = {little->atom(), big->atom(), numbers->atom()};
            for (Atom target : targets) job(target, 37, 23)->start(false);
            service->finishAll();
            FloatTargets r;
            const auto& l = little->byteArray();
            r.little.assign(l.bytes(), l.bytes() + l.getLength());
            const auto& b = big->byteArray();
            r.big.assign(b.bytes(), b.bytes() + b.getLength());
            for (uint32_t i = 0; i < numbers->get_length(); ++i) r.numbers.push_back(numbers->list().get(i));
            results.push_back(std::move(r));
        });
    }
    ASSERT_EQ(results.size(), 3u);
    const FloatTargets& one = results[0];
    ASSERT_EQ(one.little.size(), size_t(4 * 4 * 37 * 23));
    ASSERT_EQ(one.numbers.size(), size_t(4 * 37 * 23));
    // Pixel (3, 2): red fract(3.5 / 5), in both byte orders and as a Number.
    const size_t at = size_t(2 * 37 + 3) * 4;
    float red;
    std::memcpy(&red, one.little.data() + at * 4, 4);
    EXPECT_EQ(red, 3.5f * (1.0f / 5));
    EXPECT_EQ(one.big[at * 4], one.little[at * 4 + 3]);
    EXPECT_EQ(one.numbers[at], double(red));
    EXPECT_EQ(one.numbers[at + 2], 0.25);
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i].little, one.little) << i;
        EXPECT_EQ(results[i].big, one.big) << i;
        EXPECT_EQ(results[i].numbers, one.numbers) << i;
    }
}

TEST_F(ShaderJobNativesTest, ShutdownWithJobsQueuedJoinsEveryWorker) {
    inContent("http://one.example/jobs.qvf", [&] {
        ShaderJobService* service = useWorkers(4);
        for (int32_t i = 0; i < 3; ++i) job(bitmap(2000, 1500)->atom())->start(false);
        EXPECT_EQ(service->queuedJobs(), 3);
        service->shutdown();
        EXPECT_EQ(service->queuedJobs(), 0);
        EXPECT_EQ(service->manager.runningWorkers(), 0);
    });
}

TEST_F(ShaderJobNativesTest, AShaderFilterWithAProgramRunsThroughApplyFilter) {
    inContent("http://one.example/jobs.qvf", [&] {
        useWorkers(2);
        qvmplus::BitmapDataObject* source = bitmap(9, 6);
        qvmplus::BitmapDataObject* destination = bitmap(9, 6);
        auto* filter = dynamic_cast<qvmplus::ShaderFilterObject*>(make("vantel.filters:ShaderFilter"));
        ASSERT_NE(filter, nullptr);
        filter->set_shader(shaderWithData());
        Atom rectArgs[4] = {core->intToAtom(0), core->intToAtom(0), core->intToAtom(9), core->intToAtom(6)};
        auto* rect = dynamic_cast<qvmplus::RectangleObject*>(make("vantel.geom:Rectangle", 4, rectArgs));
        Atom origin[2] = {core->intToAtom(0), core->intToAtom(0)};
        qvmplus::ScriptObject* point = make("vantel.geom:Point", 2, origin);
        destination->applyFilter(source, rect, point, filter);
        EXPECT_EQ(runtime.lastKind, ShaderRuntime::kFilter);
        const std::vector<uint32_t> p = pixels(destination);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(p[size_t(y * 9 + x)], expectedPixel(x, y)) << x << "," << y;
    });
}

} // namespace
} // namespace player::testing
