// qasm: assembles the text form of a QBC block into block bytes.
//   qasm INPUT.qasm -o OUTPUT.qbc
#include "tools/qasm/Assembler.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    std::string input, output;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (input.empty() && a[0] != '-')
            input = a;
        else {
            std::fprintf(stderr, "usage: qasm INPUT.qasm -o OUTPUT.qbc\n");
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: qasm INPUT.qasm -o OUTPUT.qbc\n");
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qasm: cannot read %s\n", input.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        std::vector<uint8_t> bytes = qasm::Assembler::assemble(text.str(), input);
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "qasm: cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const qasm::AssemblyError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
