// qvfbuild's readers under any bytes, the one FUZZ_READER names:
//   manifest: the JSON manifest, its assets looked up beside the seeds;
//   list: a content file listed as `qvfbuild --list` does, after inflating
//     or LZMA-decoding its body;
//   assets: the first byte picks a WAV file (codec 0 or 3), an MP3 file or
//     a PNG image, the rest is the file.
// Checks: no crash, no hang; a refusal is a BuildError (what qvfbuild
// reports and exits on), never another exception; a listing is not empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/qvfbuild/AssetCodecs.h"
#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/QvfBuilder.h"
#include "tools/qvfbuild/TagLister.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void read(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
#if FUZZ_READER == 1
    const std::string text(bytes.begin(), bytes.end());
    (void)qvfbuild::buildFromManifest(text, FUZZ_ASSETS);
#elif FUZZ_READER == 2
    bool complete = false;
    (void)qvfbuild::decompressQvf(bytes, &complete);
    check(!qvfbuild::listQvf(bytes).empty());
#else
    if (bytes.empty()) return;
    const std::vector<uint8_t> file(bytes.begin() + 1, bytes.end());
    switch (bytes[0] % 4) {
    case 0:
        (void)qvfbuild::parseWav(file, 0);
        break;
    case 1:
        (void)qvfbuild::parseWav(file, 3);
        break;
    case 2:
        (void)qvfbuild::parseMp3(file);
        break;
    default: {
        const qvfbuild::Image image = qvfbuild::decodePng(file);
        check(image.rgba.size() == size_t(image.width) * image.height * 4);
        (void)qvfbuild::losslessPixels(image, true);
        break;
    }
    }
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    try {
        read(data, size);
    } catch (const qvfbuild::BuildError&) {
    }
    return 0;
}
