// The player class library as the executable that links it hands it to the
// player at start-up: the compiled block with its native tables, and the
// class manifest's names in class-id order, so that player code finds a
// class by its qualified name, never by its position.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace qvmplus {
struct AotLibraryBlock;
}

namespace player {

struct PlayerLibrary {
    const qvmplus::AotLibraryBlock* block = nullptr;
    // "package:Name" (or "Name" in the unnamed package), in class-id order.
    std::span<const char* const> classNames;

    // The class id of a qualified name, -1 when the manifest lacks it.
    int32_t classId(const char* qualifiedName) const {
        for (size_t i = 0; i < classNames.size(); i++)
            if (std::strcmp(classNames[i], qualifiedName) == 0) return int32_t(i);
        return -1;
    }
};

} // namespace player
