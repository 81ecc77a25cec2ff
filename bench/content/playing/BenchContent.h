// What the benchmarks that play a content file share: a stream that keeps
// none of the players' traces and errors, and the content file of a compiled
// block written to the temporary folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace benchsupport {

inline FILE* nowhere() {
    static FILE* f = std::fopen("/dev/null", "w");
    return f;
}

// STEM-PID.qvf in the temporary folder, the content file of the block whose
// reference is given; a failure is said on standard error (the benchmark
// then reports that the file does not open).
inline std::string writeBenchContent(const std::string& stem, const uint8_t* reference,
                                     const player::ContentFileOptions& options = {}) {
    const std::string path =
        (std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + ".qvf"))
            .string();
    std::string error;
    if (!player::ContentFileWriter::write(reference, options, path, error))
        std::fprintf(stderr, "the content file cannot be written: %s\n", error.c_str());
    return path;
}

} // namespace benchsupport
