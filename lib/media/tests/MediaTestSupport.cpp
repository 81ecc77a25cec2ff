#include "lib/media/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "api/media/SoundChannelObject.h"
#include "api/system/PlayerToplevel.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_media_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptEnv.h"

namespace player::testing {

using qvmplus::Atom;

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::map<std::string, std::vector<double>> readSoundFixture(const std::string& file) {
    std::map<std::string, std::vector<double>> rows;
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/" + file);
    EXPECT_TRUE(in) << "no fixture " << file;
    std::string name;
    size_t count = 0;
    while (in >> name >> count) {
        std::vector<double>& row = rows[name];
        row.resize(count);
        for (double& v : row) in >> v;
    }
    return rows;
}

struct MediaFixture::State {
    PlayerQvmCore* core = nullptr;
    std::unique_ptr<PlayerCodeContext> context;
    std::unique_ptr<qvmplus::BlockNativeInfo> record;
    qvmplus::PoolObject* pool = nullptr;
    qvmplus::ScriptEnv* entry = nullptr;
};

bool FakeSoundHost::embeddedSound(qvmplus::Toplevel* toplevel, qvmplus::Traits* traits, EmbeddedSound& out) {
    for (qvmplus::Traits* t = traits; t; t = t->base()) {
        auto it = embedded.find(qvmplus::UTF8StringCopy(t->name.get()).c_str());
        if (it == embedded.end()) continue;
        out.desc = it->second;
        return true;
    }
    return SoundHost::embeddedSound(toplevel, traits, out);
}

void FakeSoundHost::dispatchSoundEvent(qvmplus::ScriptObject* target, const SoundEvent& event) {
    if (std::string(event.type) == "sampleData") {
        sampleDataPositions.push_back(event.position);
        if (onSampleData)
            onSampleData(target, event);
        else
            dispatching.dispatchSoundEvent(target, event);
        return;
    }
    std::string line = std::string("event ") + event.type;
    if (std::string(event.type) == "progress")
        line += " " + std::to_string(event.bytesLoaded) + "/" + std::to_string(event.bytesTotal);
    if (event.errorId) line += " " + std::to_string(event.errorId) + " " + event.text;
    events.push_back(line);
    dispatching.dispatchSoundEvent(target, event);
}

void MediaFixture::SetUp() {
    CorePlayerTest::SetUp();
    traceStream_ = open_memstream(&traceBuffer_, &traceSize_);
    player()->setTraceStream(traceStream_);
    setSoundHost(player(), &host);
    for (int i = 0; i < kToneFrames; ++i) {
        const int16_t frame[2] = {kToneLeft, int16_t(-kToneLeft)};
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
        tone.insert(tone.end(), bytes, bytes + 4);
    }
    SoundDesc toneDesc(0x3F); // little-endian PCM, 44.1 kHz, 16-bit, stereo
    toneDesc.data = tone.data();
    toneDesc.dataLength = int(tone.size());
    toneDesc.sampleCount = kToneFrames;
    host.embedded["EmbeddedTone"] = toneDesc;
    lowTone.assign(kToneFrames / 2, 0xC0);
    SoundDesc lowDesc(0x38); // little-endian PCM, 22.05 kHz, 8-bit, mono
    lowDesc.data = lowTone.data();
    lowDesc.dataLength = int(lowTone.size());
    lowDesc.sampleCount = kToneFrames / 2;
    host.embedded["EmbeddedLowTone"] = lowDesc;
    host.verdicts["http://denied.example/song.mp3"] = 2;
    host.verdicts["ftp://odd.example/song.mp3"] = 12;
    state_ = std::make_shared<State>();
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        auto* core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
        state_->core = core;
        core->debuggerAttached = true; // error messages with their texts
        player()->adoptVmCore(core);
        file = std::make_unique<ScriptPlayer>(&player()->contentHost());
        file->setSecurityContext(player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://cases.example/case.qvf"), 10, false, 1, nullptr, 0, nullptr, true));
        auto* top = static_cast<PlayerToplevel*>(core->toplevelForPlayer(file.get()));
        toplevel = top;
        qvmplus::DomainEnv* libraryEnv = top->codeContext()->domainEnv;
        qvmplus::DomainEnv* env =
            qvmplus::DomainEnv::create(core, qvmplus::Domain::create(core, libraryEnv->domain()), libraryEnv);
        env->setToplevel(top);
        state_->context = std::make_unique<PlayerCodeContext>(file.get(), file->securityContext(),
                                                              core->defaultCompatibilityFlags());
        state_->context->domainEnv = env;
        qvmplus::TryFrame frame(core);
        try {
            const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_media_cases::blockInfo;
            state_->record = std::make_unique<qvmplus::BlockNativeInfo>(&info);
            state_->pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), top, env->domain(),
                state_->record.get(), core->apiVersion());
            state_->entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, top, qvmplus::QbcEnv::create(core, state_->pool, state_->context.get()));
            qvmplus::CoreStartup::runEntryScript(core, state_->entry);
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            ADD_FAILURE() << "uncaught: "
                          << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
        }
    }));
}

void MediaFixture::TearDown() {
    (void)enterPlayer(*player(), [&] {
        host.mix.stopAll();
        for (MixerChannel* c : host.mixerPlayerImpl.completed) c->release();
        host.mixerPlayerImpl.completed.clear();
        if (file) file->setSecurityContext(nullptr);
    });
    file.reset();
    player()->setTraceStream(stdout);
    CorePlayer* core = player();
    CorePlayerTest::TearDown();
    setSoundHost(core, nullptr);
    std::fclose(traceStream_);
    std::free(traceBuffer_);
}

Atom MediaFixture::str(const char* s) {
    return toplevel->core()->internStaticLatin1(s)->atom();
}

Atom MediaFixture::num(double d) {
    return toplevel->core()->doubleToAtom(d);
}

qvmplus::SoundObject* MediaFixture::soundAt(Atom a) {
    return static_cast<qvmplus::SoundObject*>(qvmplus::QvmCore::atomToScriptObject(a));
}

qvmplus::ByteArrayObject* MediaFixture::newBytes() {
    return static_cast<qvmplus::ByteArrayObject*>(
        toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
}

size_t MediaFixture::count(const std::string& event) {
    size_t n = 0;
    for (const std::string& e : host.events) n += e == event;
    return n;
}

bool MediaFixture::inContent(const std::function<void()>& f) {
    bool ok = true;
    EXPECT_TRUE(enterPlayer(*player(), [&] {
        qvmplus::TryFrame frame(state_->core);
        try {
            f();
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            ok = false;
            ADD_FAILURE() << "uncaught: "
                          << qvmplus::UTF8StringCopy(state_->core->atomToString(e.exception->atom())).c_str();
        }
    }));
    return ok;
}

qvmplus::ClassClosure* MediaFixture::caseClass(const std::string& name) {
    return caseClassNamed(state_->entry, state_->pool, name);
}

Atom MediaFixture::callStatic(const std::string& className, const char* function, std::vector<Atom> args) {
    qvmplus::ClassClosure* cls = caseClass(className);
    EXPECT_NE(cls, nullptr) << "no class " << className;
    if (!cls) return qvmplus::undefinedAtom;
    const Atom f = toplevel->getPublicProperty(cls->atom(), state_->core->internStaticLatin1(function));
    std::vector<Atom> argv{cls->atom()};
    argv.insert(argv.end(), args.begin(), args.end());
    return qvmplus::QvmCore::atomToScriptObject(f)->call(int32_t(args.size()), argv.data());
}

std::string MediaFixture::traced() {
    std::fflush(traceStream_);
    return std::string(traceBuffer_, traceSize_);
}

void MediaFixture::deliverCompletions() {
    std::vector<MixerChannel*> done;
    done.swap(host.mixerPlayerImpl.completed);
    for (MixerChannel* c : done) qvmplus::SoundChannelObject::completeMixerChannel(c);
}

} // namespace player::testing
