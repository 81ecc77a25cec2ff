// qmanifest: the builtin block's class manifest for the build.
//
//   qmanifest --class-order OUT      writes the class order for qlc
//   qmanifest --check BLOCK STAMP    checks a built block against the manifest
//
// The order file has one qualified name a line ("pkg:Name", or "Name" in the
// unnamed package), in class-index order; it is rewritten only when its text
// changes. The check fails, naming the first difference, unless the block's
// class i is the manifest's class i (name, package, and the script that
// defines it) for every i, and the block has exactly the manifest's classes;
// then it touches STAMP.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/qbcfile/Block.h"
#include "tools/qbcfile/BlockReader.h"

namespace {

struct ManifestClass {
    int index;
    const char* name;
    const char* package;
    int script;
};

const ManifestClass kManifest[] = {
#define BUILTIN_CLASS_ENTRY(index, Id, name, package, script, ClassType, InstanceType)                       \
    {index, name, package, script},
#include "vm/qbcformat/BuiltinClasses.def"
};

std::string qualified(const std::string& package, const std::string& name) {
    return package.empty() ? name : package + ":" + name;
}

int writeOrder(const char* path) {
    std::string text;
    for (const ManifestClass& c : kManifest) text += qualified(c.package, c.name) + "\n";
    std::ifstream old(path, std::ios::binary);
    std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (old && current == text) return 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "qmanifest: error: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int check(const char* blockPath, const char* stampPath) {
    std::ifstream in(blockPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qmanifest: error: cannot read %s\n", blockPath);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qbc::Block b;
    try {
        b = qbc::BlockReader::read(bytes);
    } catch (const qbc::FormatError& e) {
        std::fprintf(stderr, "qmanifest: error: %s is not a valid block: %s\n", blockPath, e.what());
        return 1;
    }
    const size_t count = std::size(kManifest);
    std::vector<int> scriptOf(b.instances.size(), -1);
    for (size_t s = 0; s < b.scripts.size(); s++)
        for (const qbc::Trait& t : b.scripts[s].traits)
            if (t.kind == qbc::TraitKind::Class && t.index < scriptOf.size()) scriptOf[t.index] = int(s);
    int failures = 0;
    if (b.instances.size() != count) {
        std::fprintf(stderr, "qmanifest: error: %s has %zu classes, the manifest %zu\n", blockPath,
                     b.instances.size(), count);
        failures++;
    }
    for (size_t i = 0; i < count && i < b.instances.size(); i++) {
        const ManifestClass& want = kManifest[i];
        const qbc::Multiname& mn = b.multiname(b.instances[i].name);
        const std::string name = mn.name ? b.string(mn.name) : "*";
        const qbc::Namespace* ns = mn.ns ? &b.ns(mn.ns) : nullptr;
        std::string package = ns && ns->name ? b.string(ns->name) : "";
        // A class with an API version carries it as a private-use code point
        // (U+E294 + version) at the end of its package's URI.
        if (package.size() >= 3) {
            const auto* u = reinterpret_cast<const unsigned char*>(package.data() + package.size() - 3);
            const uint32_t cp = (uint32_t(u[0] & 0x0F) << 12) | (uint32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
            if ((u[0] & 0xF0) == 0xE0 && cp >= 0xE294 && cp <= 0xE294 + 34)
                package.resize(package.size() - 3);
        }
        if (name != want.name || package != want.package || scriptOf[i] != want.script) {
            std::fprintf(
                stderr,
                "qmanifest: error: class %zu of %s is %s of script %d, the manifest's is %s of script "
                "%d\n",
                i, blockPath, qualified(package, name).c_str(), scriptOf[i],
                qualified(want.package, want.name).c_str(), want.script);
            failures++;
        }
    }
    if (failures) return 1;
    std::ofstream stamp(stampPath, std::ios::trunc);
    stamp << "the block's classes are the manifest's\n";
    return stamp ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--class-order" && argc == 3) return writeOrder(argv[2]);
    if (mode == "--check" && argc == 4) return check(argv[2], argv[3]);
    std::fputs("usage: qmanifest --class-order OUT\n"
               "       qmanifest --check BLOCK.qbc STAMP\n",
               stderr);
    return 2;
}
