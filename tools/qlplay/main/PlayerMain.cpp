// The main of an executable qlplay links: the application block, compiled
// in under the name "program", and the player that runs content files
// referring to it.
//   PROGRAM [--frames N] [--seed N] [--fail-on-error] FILE.qvf
//   PROGRAM --write FILE.qvf [--size WxH] [--fps F] [--asset CLASS=FILE]...
// The second form writes the content file of the block instead.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/qlplay/host/ContentRunner.h"
#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus::aot::program {
extern const AotBlockInfo blockInfo;
extern const uint8_t blockReference[24];
} // namespace qvmplus::aot::program

namespace {

int usage(const char* message, const std::string& what = std::string()) {
    std::fprintf(stderr, "qlplay: %s%s\n", message, what.c_str());
    std::fprintf(stderr, "usage: PROGRAM [--frames N] [--seed N] [--fail-on-error] FILE.qvf\n"
                         "       PROGRAM --write FILE.qvf [--size WxH] [--fps F] [--asset CLASS=FILE]...\n");
    return player::ContentRunner::kBadInputStatus;
}

bool wholeNumber(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv) {
    player::ContentRunOptions run;
    player::ContentFileOptions content;
    std::string file, write;
    for (int i = 1; i < argc; i++) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        if (option == "--fail-on-error") {
            run.failOnError = true;
            continue;
        }
        if (option.rfind("--", 0) != 0) {
            if (!file.empty()) return usage("more than one content file: ", option);
            file = option;
            continue;
        }
        if (!value) return usage("a value is missing after ", option);
        i++;
        if (option == "--frames") {
            if (!wholeNumber(value, 0, INT32_MAX, number)) return usage("--frames needs a count, not ", value);
            run.frames = int32_t(number);
        } else if (option == "--seed") {
            if (!wholeNumber(value, 0, UINT32_MAX, number)) return usage("--seed needs a number, not ", value);
            run.seed = uint32_t(number);
        } else if (option == "--write") {
            write = value;
        } else if (option == "--size") {
            int width = 0, height = 0;
            char rest = 0;
            if (std::sscanf(value, "%dx%d%c", &width, &height, &rest) != 2)
                return usage("--size needs WIDTHxHEIGHT, not ", value);
            content.width = width;
            content.height = height;
        } else if (option == "--fps") {
            char* end = nullptr;
            content.fps = std::strtod(value, &end);
            if (*end != 0) return usage("--fps needs a number, not ", value);
        } else if (option == "--asset") {
            const char* equals = std::strchr(value, '=');
            if (!equals || equals == value || !equals[1]) return usage("--asset needs CLASS=FILE, not ", value);
            content.assets.push_back({std::string(value, equals), equals + 1});
        } else {
            return usage("unknown option ", option);
        }
    }
    if (!write.empty()) {
        std::string error;
        if (!player::ContentRunner::writeContentFile(qvmplus::aot::program::blockReference, content, write,
                                                     error)) {
            std::fprintf(stderr, "qlplay: %s\n", error.c_str());
            return player::ContentRunner::kBadInputStatus;
        }
        return 0;
    }
    if (file.empty()) return usage("no content file given");
    const int status = player::ContentRunner::run(qvmplus::aot::program::blockInfo, file, run, stdout, stderr);
    std::fflush(stdout);
    return status;
}
