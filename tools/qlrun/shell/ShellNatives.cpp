#include "tools/qlrun/shell/ShellNatives.h"

#include <cstdio>
#include <utility>

#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

namespace {

thread_local ShellNatives::Capture* capture = nullptr;
thread_local std::vector<std::string> arguments;

void emit(const char* bytes, size_t length) {
    if (capture)
        capture->text.append(bytes, length);
    else
        std::fwrite(bytes, 1, length, stdout);
}

} // namespace

ShellNatives::Capture::Capture() : previous_(capture) {
    capture = this;
}

ShellNatives::Capture::~Capture() {
    capture = previous_;
}

void ShellNatives::setArguments(std::vector<std::string> list) {
    arguments = std::move(list);
}

void ShellNatives::print(ScriptObject* global, Atom* argv, uint32_t argc, ScriptObject*) {
    QvmCore* core = global->core();
    // Every value is converted before anything is written, so that a
    // conversion that throws leaves no half line behind.
    std::string line;
    for (uint32_t i = 0; i < argc; i++) {
        if (i) line.push_back(' ');
        UTF8StringCopy text(core->atomToString(argv[i]));
        line.append(text.c_str(), size_t(text.length));
    }
    line.push_back('\n');
    emit(line.data(), line.size());
    if (!capture) std::fflush(stdout);
}

int32_t ShellNatives::argumentCount(ScriptObject*) {
    return int32_t(arguments.size());
}

String* ShellNatives::argumentAt(ScriptObject* global, int32_t index) {
    if (index < 0 || size_t(index) >= arguments.size()) return nullptr;
    const std::string& a = arguments[size_t(index)];
    return global->core()->internFromUTF8(a.data(), int32_t(a.size()));
}

} // namespace qvmplus
