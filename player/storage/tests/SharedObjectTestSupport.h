// A headless player over a fresh sandbox folder, and the calls content
// makes of the shared-object class: creation under a security context,
// the object's methods, the class's URL operations, and a recorder of the
// "System" object's status calls. Files are built and read as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/storage/SharedObjectCore.h"
#include "player/storage/SharedObjectList.h"
#include "player/storage/SharedObjectNatives.h"

namespace player::testing {

inline std::vector<std::string>& statuses() {
    static std::vector<std::string> seen;
    return seen;
}

inline void recordStatus(LegacyPlayer& legacy, LegacyNativeCall& call) {
    ScriptObject* status = call.argument(0).unboxed().asObject();
    if (!status) return;
    std::string line;
    for (const char* field : {"code", "level", "description"})
        if (ScriptVariable* slot = status->findVariableNamed(field))
            line += (line.empty() ? "" : " ") + legacy.atomToText(slot->value);
    statuses().push_back(line);
}

class SharedObjectTest : public CorePlayerTest {
protected:
    void SetUp() override {
        char dir[] = "/tmp/shared-objects-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        folder = dir;
        setenv("NIMBRA_USER_ROOT", folder.c_str(), 1);
        statuses().clear();
        CorePlayerTest::SetUp();
    }
    void TearDown() override {
        CorePlayerTest::TearDown();
        unsetenv("NIMBRA_USER_ROOT");
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    // A new player over the same sandbox (the old one shut down first).
    void restartPlayer() {
        platform.reset();
        platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
    }
    template <class Body>
    void inPlayer(Body&& body) {
        ASSERT_TRUE(enterPlayer(*player(), [&] { body(); }));
    }
    template <class Body>
    auto inPlayerValue(Body&& body) {
        decltype(body()) value{};
        EXPECT_TRUE(enterPlayer(*player(), [&] { value = body(); }));
        return value;
    }
    sharedobjects::SharedObjectList& store() {
        return *dynamic_cast<sharedobjects::SharedObjectList*>(
            player()->services().get(PlayerServiceSlot::sharedObjectManager));
    }
    std::string documents() const { return folder + "/Documents"; }

    // The context of content at url, of the sandbox type given, whose
    // shared objects are kept by exact host or by the shortened one.
    SecurityContext* contextFor(const char* url, uint32_t sandbox, bool privileged = false,
                                bool exact = true) {
        SecurityContext* context = player()->settings().securityContexts()->contextForUrlOrCreate(
            UrlResolution(url), player()->rootContentVersion());
        EXPECT_NE(nullptr, context);
        if (context && context->domain()) context->domain()->sandboxType = sandbox;
        if (context && privileged && context->currentDomain) context->currentDomain->privileged = true;
        if (context) {
            context->exactSettings = exact;
            if (context->domain()) context->domain()->exactSettings = exact;
        }
        return context;
    }

    ScriptAtom text(const char* value) { return ScriptAtom::fromCString(value, &player()->legacy(), 10); }

    ScriptAtom call(uint32_t method, ScriptAtom self, std::vector<ScriptAtom> arguments) {
        ScriptAtom function;
        makeLegacyNative(player()->legacy(), sharedobjects::kLegacySharedObjectClassId, method, false,
                         &function);
        LegacyNativeCall call;
        call.thisAtom = self;
        call.arguments = arguments.data();
        call.argumentCount = int32_t(arguments.size());
        EXPECT_TRUE(player()->legacy().callNative(function.asObject(), call));
        ScriptAtom::release(&function);
        return call.result.unboxed();
    }
    ScriptAtom callStatic(uint32_t method, std::vector<ScriptAtom> arguments) {
        return call(method, ScriptAtom::undefined(), std::move(arguments));
    }
    // A method of an object, under its creator's context.
    ScriptAtom callMethod(ScriptObject* object, uint32_t method, std::vector<ScriptAtom> arguments = {}) {
        sharedobjects::SharedObjectCore* core = sharedobjects::sharedObjectCoreOf(object);
        SecurityContextScope scope(&player()->security(),
                                   core ? const_cast<SecurityContext*>(core->context) : nullptr);
        return call(method, ScriptAtom::fromObjectPointer(object), std::move(arguments));
    }

    // A new legacy object made a local shared object, or null.
    ScriptObject* createLocal(SecurityContext* context, const char* name, const char* localPath = nullptr,
                              bool secure = false) {
        SecurityContextScope scope(&player()->security(), context);
        ScriptObject* object = player()->legacy().createScriptObject(4);
        const ScriptAtom atom = ScriptAtom::fromObjectPointer(object);
        ScriptAtom::retain(atom);
        const ScriptAtom made =
            callStatic(sharedobjects::kCreateLocalMethod,
                       {atom, text(name), localPath ? text(localPath) : ScriptAtom::undefined(),
                        ScriptAtom::fromBool(secure)});
        ScriptAtom::release(atom);
        return made == ScriptAtom::fromBool(true) ? object : nullptr;
    }
    ScriptObject* createRemote(SecurityContext* context, const char* name, const char* uri,
                               ScriptAtom persistence) {
        SecurityContextScope scope(&player()->security(), context);
        ScriptObject* object = player()->legacy().createScriptObject(4);
        const ScriptAtom atom = ScriptAtom::fromObjectPointer(object);
        ScriptAtom::retain(atom);
        const ScriptAtom made =
            callStatic(sharedobjects::kCreateRemoteMethod,
                       {atom, text(name), text(uri), persistence, ScriptAtom::fromBool(false)});
        ScriptAtom::release(atom);
        return made == ScriptAtom::fromBool(true) ? object : nullptr;
    }

    ScriptObject* dataOf(ScriptObject* object) {
        sharedobjects::SharedObjectCore* core = sharedobjects::sharedObjectCoreOf(object);
        return core ? core->dataObject() : nullptr;
    }
    void setData(ScriptObject* object, const char* name, ScriptAtom value) {
        ScriptObject* data = dataOf(object);
        ASSERT_NE(nullptr, data);
        data->setVariable(player()->legacy().nameToAtom(name), value, 0);
    }
    ScriptAtom dataValue(ScriptObject* object, const char* name) {
        ScriptObject* data = dataOf(object);
        ScriptVariable* slot = data ? data->findVariableNamed(name) : nullptr;
        return slot ? slot->value.unboxed() : ScriptAtom::undefined();
    }

    // "onStatus" of the context's "System" object records what it hears.
    void installStatusRecorder(SecurityContext* context) {
        SecurityContextScope scope(&player()->security(), context);
        ScriptObject* global = player()->legacy().globalObject(true);
        ASSERT_NE(nullptr, global);
        ScriptVariable* system = global->findVariableNamed("System");
        ASSERT_NE(nullptr, system);
        ScriptObject* recorder = player()->legacy().createScriptObject(4);
        recorder->setNativeFunction(recordStatus);
        system->value.unboxed().asObject()->setVariable(player()->legacy().nameToAtom("onStatus"),
                                                        ScriptAtom::fromObjectPointer(recorder), 0);
    }

    // A file image: tag 2 of the version given (numbers as the values),
    // and tag 3 when a long path is given.
    static std::vector<uint8_t> fileImage(const std::string& name, uint16_t version,
                                          const std::vector<std::pair<std::string, double>>& values,
                                          const std::string& longPath = "") {
        std::vector<uint8_t> body;
        auto u8 = [&](uint32_t v) { body.push_back(uint8_t(v)); };
        auto u16 = [&](uint32_t v) { u8(v >> 8), u8(v); };
        auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
        auto utf = [&](const std::string& s) {
            u16(uint32_t(s.size()));
            body.insert(body.end(), s.begin(), s.end());
        };
        for (char c : std::string("TCSO")) u8(uint8_t(c));
        u16(version);
        if (version >= 4) u32(0);
        utf(name);
        u32(0);
        for (const auto& [key, number] : values) {
            utf(key);
            u8(0);
            uint64_t bits;
            std::memcpy(&bits, &number, 8);
            u32(uint32_t(bits >> 32)), u32(uint32_t(bits));
            u8(0);
        }
        std::vector<uint8_t> out = {0x00, 0xBF};
        const uint32_t n = uint32_t(body.size());
        for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(n >> shift));
        out.insert(out.end(), body.begin(), body.end());
        if (!longPath.empty()) {
            out.insert(out.end(),
                       {0x00, 0xFF, 0, 0, uint8_t((longPath.size() + 2) >> 8), uint8_t(longPath.size() + 2),
                        uint8_t(longPath.size() >> 8), uint8_t(longPath.size())});
            out.insert(out.end(), longPath.begin(), longPath.end());
        }
        return out;
    }
    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<uint8_t> readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    std::string folder;
};

} // namespace player::testing
