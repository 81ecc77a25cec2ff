// qvfbuild MANIFEST.json -o OUT.qvf    write the content file a manifest describes
// qvfbuild --list FILE.qvf             list its header and tags
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/TagLister.h"

namespace {

const char kUsage[] = "usage: qvfbuild MANIFEST.json -o OUT.qvf\n"
                      "       qvfbuild --list FILE.qvf\n"
                      "       qvfbuild --help\n"
                      "Writes the content file the JSON manifest describes (status 1 when it is refused),\n"
                      "or lists a content file's header and tags (docs/qvfbuild.md).\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argc == 3 && !std::strcmp(argv[1], "--list")) {
            std::cout << qvfbuild::listQvf(qvfbuild::readFileBytes(argv[2]));
            return 0;
        }
        if (argc != 4 || std::strcmp(argv[2], "-o")) return usage();
        std::filesystem::path manifest = argv[1];
        std::ifstream in(manifest, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qvfbuild: cannot read %s\n", argv[1]);
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(text.str(), manifest.parent_path());
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "qvfbuild: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    } catch (const qvfbuild::BuildError& e) {
        std::fprintf(stderr, "qvfbuild: %s\n", e.what());
        return 1;
    }
}
