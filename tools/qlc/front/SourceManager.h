// Owns the text of every source file of a compilation and maps byte offsets
// to lines and columns.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qlc/front/SourceLoc.h"

namespace qlc {

class SourceManager {
public:
    // Adds a file with the given contents; the name is what diagnostics show.
    FileId addFile(std::string name, std::string contents);
    // Reads a file from disk; nothing and `error` set when it cannot be read.
    std::optional<FileId> loadFile(const std::string& path, std::string* error = nullptr);

    std::string_view name(FileId id) const { return file(id).name; }
    std::string_view text(FileId id) const { return file(id).text; }
    size_t fileCount() const { return files_.size(); }

    // Offsets of the first byte of every line (line 1 first). A line ends at
    // "\n", "\r\n" or "\r".
    const std::vector<uint32_t>& lineStarts(FileId id) const { return file(id).lineStarts; }

    // Full position of a byte offset (clamped to the end of the file).
    SourceLoc locate(FileId id, uint32_t offset) const;
    // The text of a line without its terminator.
    std::string_view lineText(FileId id, uint32_t line) const;

private:
    struct File {
        std::string name;
        std::string text;
        std::vector<uint32_t> lineStarts;
    };
    const File& file(FileId id) const { return *files_.at(id - 1); }

    std::vector<std::unique_ptr<File>> files_;
};

// Column (1-based, in code points) of `offset` on the line that starts at `lineStart`.
uint32_t columnOf(std::string_view text, uint32_t lineStart, uint32_t offset);

} // namespace qlc
