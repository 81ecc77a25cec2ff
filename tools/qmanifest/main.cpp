// qmanifest: the class manifests of the library blocks for the build.
//
//   qmanifest --class-order OUT      writes the class order for qlc
//   qmanifest --check BLOCK STAMP    checks a built block against the manifest
//   qmanifest --library-order MANIFEST OUT
//   qmanifest --library-check MANIFEST BLOCK STAMP SOURCE...
//                                    the same for a player library block,
//                                    whose manifest (a .def file of
//                                    PLAYER_CLASS_ENTRY rows) is read here
//
// The order file has one qualified name a line ("pkg:Name", or "Name" in the
// unnamed package), in class-index order; it is rewritten only when its text
// changes. The check fails, naming the first difference, unless the block's
// class i is the manifest's class i (name, package, and the script that
// defines it) for every i, and the block has exactly the manifest's classes;
// then it touches STAMP.
#include <algorithm>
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

// A class with an API version carries it as a private-use code point
// (U+E294 + version) at the end of its package's URI; the manifests name the
// package without it.
std::string packageWithoutApi(std::string package) {
    if (package.size() >= 3) {
        const auto* u = reinterpret_cast<const unsigned char*>(package.data() + package.size() - 3);
        const uint32_t cp = (uint32_t(u[0] & 0x0F) << 12) | (uint32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
        if ((u[0] & 0xF0) == 0xE0 && cp >= 0xE294 && cp <= 0xE294 + 34) package.resize(package.size() - 3);
    }
    return package;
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
        const std::string package = packageWithoutApi(ns && ns->name ? b.string(ns->name) : "");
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

// One row of a player library manifest:
//   PLAYER_CLASS_ENTRY(Id, "pkg:Name", "area/File.ql", ClassType, InstanceType, placeholder)
// ClassType and InstanceType are the native half's C++ types (void: none);
// a placeholder row (1) stands for a class whose native half is still to
// come, so its block class may carry no native binding.
struct LibraryRow {
    int line;
    std::string qualifiedName, source, classType, instanceType;
    bool placeholder;
};

std::string trimmed(std::string s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

bool readLibraryManifest(const char* path, std::vector<LibraryRow>* rows) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "qmanifest: error: cannot read %s\n", path);
        return false;
    }
    const std::string macro = "PLAYER_CLASS_ENTRY(";
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        if (line.rfind(macro, 0) != 0) continue;
        const size_t close = line.rfind(')');
        std::vector<std::string> fields;
        std::stringstream body(
            line.substr(macro.size(), close == std::string::npos ? 0 : close - macro.size()));
        for (std::string f; std::getline(body, f, ',');) fields.push_back(trimmed(f));
        if (close == std::string::npos || fields.size() != 6 || (fields[5] != "0" && fields[5] != "1")) {
            std::fprintf(stderr, "qmanifest: error: %s:%d: a row needs 6 fields\n", path, number);
            return false;
        }
        rows->push_back({number, fields[1], fields[2], fields[3], fields[4], fields[5] == "1"});
    }
    return true;
}

int writeLibraryOrder(const char* manifestPath, const char* path) {
    std::vector<LibraryRow> rows;
    if (!readLibraryManifest(manifestPath, &rows)) return 1;
    std::string text;
    for (const LibraryRow& r : rows) text += r.qualifiedName + "\n";
    std::ifstream old(path, std::ios::binary);
    std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (old && current == text) return 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}

bool endsWithPath(const std::string& path, const std::string& tail) {
    return path == tail ||
           (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
            path[path.size() - tail.size() - 1] == '/');
}

// The block's classes must be the manifest's rows, in order, each defined
// by the row's source, with the row's native types as its native binding.
int checkLibrary(const char* manifestPath, const char* blockPath, const char* stampPath,
                 const std::vector<std::string>& sources) {
    std::vector<LibraryRow> rows;
    if (!readLibraryManifest(manifestPath, &rows)) return 1;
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
    const size_t n = b.instances.size();
    std::vector<int> scriptOf(n, -1);
    std::vector<std::string> nativeClass(n), nativeInstance(n);
    for (size_t s = 0; s < b.scripts.size(); s++)
        for (const qbc::Trait& t : b.scripts[s].traits) {
            if (t.kind != qbc::TraitKind::Class || t.index >= n) continue;
            scriptOf[t.index] = int(s);
            for (uint32_t m : t.metadata) {
                const qbc::Metadata& md = b.metadata.at(m);
                if (b.string(md.name) != "native") continue;
                for (const qbc::MetadataItem& item : md.items) {
                    const std::string key = item.key ? b.string(item.key) : "";
                    if (key == "cls") nativeClass[t.index] = b.string(item.value);
                    if (key == "instance") nativeInstance[t.index] = b.string(item.value);
                }
            }
        }
    int failures = 0;
    for (size_t i = 0; i < std::max(n, rows.size()); i++) {
        if (i >= n) {
            std::fprintf(stderr, "qmanifest: error: %s:%d: %s has no class in %s\n", manifestPath,
                         rows[i].line, rows[i].qualifiedName.c_str(), blockPath);
            failures++;
            continue;
        }
        const qbc::Multiname& mn = b.multiname(b.instances[i].name);
        const std::string name = mn.name ? b.string(mn.name) : "*";
        const qbc::Namespace* ns = mn.ns ? &b.ns(mn.ns) : nullptr;
        const std::string qname =
            qualified(packageWithoutApi(ns && ns->name ? b.string(ns->name) : ""), name);
        if (i >= rows.size()) {
            std::fprintf(stderr, "qmanifest: error: class %zu of %s, %s, has no line in %s\n", i, blockPath,
                         qname.c_str(), manifestPath);
            failures++;
            continue;
        }
        const LibraryRow& row = rows[i];
        const int script = scriptOf[i];
        const std::string source =
            script >= 0 && size_t(script) < sources.size() ? sources[size_t(script)] : "";
        if (qname != row.qualifiedName || !endsWithPath(source, row.source)) {
            std::fprintf(stderr,
                         "qmanifest: error: %s:%d: class %zu is %s of %s, the manifest's is %s of %s\n",
                         manifestPath, row.line, i, qname.c_str(), source.c_str(), row.qualifiedName.c_str(),
                         row.source.c_str());
            failures++;
            continue;
        }
        const std::string wantClass = row.classType == "void" ? "" : row.classType;
        const std::string wantInstance = row.instanceType == "void" ? "" : row.instanceType;
        const bool unbound = nativeClass[i].empty() && nativeInstance[i].empty();
        if ((nativeClass[i] != wantClass || nativeInstance[i] != wantInstance) &&
            !(row.placeholder && unbound)) {
            std::fprintf(stderr,
                         "qmanifest: error: %s:%d: %s is bound to native %s/%s, the manifest names %s/%s\n",
                         manifestPath, row.line, qname.c_str(), nativeClass[i].c_str(),
                         nativeInstance[i].c_str(), row.classType.c_str(), row.instanceType.c_str());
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
    if (mode == "--library-order" && argc == 4) return writeLibraryOrder(argv[2], argv[3]);
    if (mode == "--library-check" && argc >= 5)
        return checkLibrary(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
    std::fputs("usage: qmanifest --class-order OUT\n"
               "       qmanifest --check BLOCK.qbc STAMP\n"
               "       qmanifest --library-order MANIFEST.def OUT\n"
               "       qmanifest --library-check MANIFEST.def BLOCK.qbc STAMP SOURCE...\n",
               stderr);
    return 2;
}
