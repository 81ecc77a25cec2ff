// The test extension ext1 as a bundle carries it: its descriptor (one
// "default" platform entry) and its script library, a content file that
// runs the greeter's block at once and has one frame.
#pragma once

#include <cstdint>
#include <vector>

#include "shell_extension_greeter.h"
#include "tools/qvfbuild/QvfBuilder.h"
#include "tools/qvfbuild/TagWriter.h"

namespace ctshell::extfixture {

inline constexpr const char* kGreeterDescriptor =
    "<extension xmlns=\"urn:test:nne\"><id>ext1</id><platforms><platform name=\"default\">"
    "<applicationDeployment><initializer>Init</initializer></applicationDeployment>"
    "</platform></platforms></extension>";

inline std::vector<uint8_t> greeterLibrary() {
    qvfbuild::QvfBuilder library;
    library.setSignature("CQV");
    library.setVersion(13);
    library.setFrameRect({0, 2000, 0, 2000});
    qvfbuild::TagWriter attributes;
    attributes.u32(0x08);
    library.addTag(69, attributes);
    qvfbuild::TagWriter code;
    code.u32(0);
    code.string("ext1");
    code.bytes(qvmplus::aot::shell_extension_greeter::blockReference, 24);
    library.addTag(82, code);
    library.addTag(1, std::vector<uint8_t>{});
    return library.build();
}

} // namespace ctshell::extfixture
