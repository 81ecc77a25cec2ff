#include "runner/RunnerRuntime.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "api/services/ApplicationObject.h"
#include "host/foundation/Bundle.h"
#include "lib/PlayerLibrary.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQuitting.h"
#include "player/core/PlayerQvmCore.h"
#include "shell/support/CTAppDescriptor.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

std::u16string utf16OfPath(const std::string& path) {
    std::u16string text;
    for (char32_t c : std::filesystem::path(path).u32string()) {
        if (c < 0x10000) {
            text += char16_t(c);
        } else {
            c -= 0x10000;
            text += char16_t(0xD800 + (c >> 10));
            text += char16_t(0xDC00 + (c & 0x3FF));
        }
    }
    return text;
}

// The text of the bundle's application descriptor (a UTF-8 byte-order mark
// dropped); none when the file cannot be read.
std::optional<std::string> applicationDescriptorText() {
    const std::filesystem::path path = std::filesystem::path(hostfoundation::Bundle::main().resourcePath()) /
                                       "META-INF" / "NIMBRA" / "application.xml";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

} // namespace

RunnerRuntime::RunnerRuntime(HXgc::GC* gc, CorePlayer* player, PlayerToplevelFactory* factory)
    : NimbraRuntime(gc), sessionPlayer_(player), factory_(factory) {
    setInstance(this);
}

RunnerRuntime::~RunnerRuntime() {
    closeAfterPlayer();
}

bool RunnerRuntime::launch(const std::string& contentPath, bool debugger) {
    const std::string absolute = std::filesystem::absolute(contentPath).lexically_normal().string();
    const std::string folder = std::filesystem::path(absolute).parent_path().string();
    start(utf16OfPath(folder), utf16OfPath(absolute), debugger, false, nullptr);
    if (!core()) return false;
    (void)enterPlayer(*sessionPlayer_, [&] { runLaunch(); });
    return true;
}

void RunnerRuntime::start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                          bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) {
    startCommon(applicationDirectory, contentPath, debuggerMode, debugBuiltin, debugHost, sessionPlayer_,
                &playerLibrary(), factory_);
}

void RunnerRuntime::startPlatform(bool debuggerMode, bool debugBuiltin) {
    (void)debuggerMode;
    (void)debugBuiltin;
}

void RunnerRuntime::setExitCode(int32_t code) {
    // The player quits in order; the platform ends the run with the status.
    if (sessionPlayer_ && core()) quittingOf(*sessionPlayer_).requestExit(code);
}

void RunnerRuntime::runLaunch() {
    PlayerQvmCore* vm = core();
    qvmplus::Toplevel* toplevel = runtimeToplevel();
    if (!vm || !toplevel) return;
    ctshell::CTAppDescriptor& descriptor = ctshell::CTAppDescriptor::activeDescriptor();
    const std::string id = descriptor.appID();
    qvmplus::TryFrame frame(vm);
    try {
        setApplicationIdentity(toplevel, vm->stringFromUTF8(id.c_str(), int32_t(id.size())),
                               vm->emptyString());
        setApplicationVersion(descriptor.version());
        auto* application = dynamic_cast<qvmplus::ApplicationObject*>(createNativeApplication());
        // The descriptor file of the bundle, parsed; without one (content
        // played from no bundle) the application has none.
        if (const std::optional<std::string> text = applicationDescriptorText(); text && application) {
            qvmplus::ClassClosure* xml = toplevel->builtinClasses()->classAt(qvmplus::kClassXML);
            qvmplus::Atom argv[2] = {qvmplus::nullObjectAtom,
                                     vm->stringFromUTF8(text->c_str(), int32_t(text->size()))->atom()};
            application->setApplicationDescriptor(dynamic_cast<qvmplus::XMLObject*>(
                qvmplus::QvmCore::atomToScriptObject(xml->construct(1, argv))));
        }
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        // As the runtime's start reports an error of its own code.
        qvmplus::TryFrame printFrame(vm);
        printFrame.setKind(qvmplus::TryFrame::kCatchAllToo);
        try {
            if (qvmplus::ScriptException* error = thrown.exception) {
                vm->console.writeCString(qvmplus::UTF8StringCopy(vm->atomToString(error->atom())).c_str());
                vm->console.writeCString("\n");
            }
        } catch (const qvmplus::ScriptThrow&) {
            printFrame.resumeAfterThrow();
        }
    }
}

void RunnerRuntime::closeWithPlayer() {
    if (closed_) return;
    closed_ = true;
    teardownPlayer();
    teardownBase();
    teardownDeleteables();
}

void RunnerRuntime::closeAfterPlayer() {
    closed_ = true;
    teardownHolder();
}

} // namespace player
