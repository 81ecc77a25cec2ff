// The C++ half of the runner's native library (Shell.ql): the program's
// output and its command-line arguments. Output goes to standard output, or
// into the text a harness captures; both are kept per thread, since a VM
// core runs on the thread that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/core/Atom.h"

namespace qvmplus {

class ScriptObject;
class String;

class ShellNatives {
public:
    // print and trace: the values as text, separated by spaces, then a line
    // feed.
    static void print(ScriptObject* global, Atom* argv, uint32_t argc, ScriptObject* restArray);
    static int32_t argumentCount(ScriptObject* global);
    // The argument at index; null outside the list.
    static String* argumentAt(ScriptObject* global, int32_t index);

    // While a Capture lives, what the thread's programs print is appended to
    // its text instead of being written to standard output.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        std::string text;

    private:
        Capture* previous_;
    };

    // The arguments programArguments() answers on this thread.
    static void setArguments(std::vector<std::string> arguments);
};

} // namespace qvmplus
