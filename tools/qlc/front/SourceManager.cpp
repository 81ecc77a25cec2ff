#include "tools/qlc/front/SourceManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace qlc {

FileId SourceManager::addFile(std::string name, std::string contents) {
    auto f = std::make_unique<File>();
    f->name = std::move(name);
    f->text = std::move(contents);
    const std::string& t = f->text;
    f->lineStarts.push_back(0);
    for (size_t i = 0; i < t.size(); i++) {
        char c = t[i];
        if (c == '\n') {
            f->lineStarts.push_back(uint32_t(i + 1));
        } else if (c == '\r') {
            if (i + 1 < t.size() && t[i + 1] == '\n') i++;
            f->lineStarts.push_back(uint32_t(i + 1));
        }
    }
    files_.push_back(std::move(f));
    return FileId(files_.size());
}

std::optional<FileId> SourceManager::loadFile(const std::string& path, std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (error) *error = "is a directory";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open file";
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read file";
        return std::nullopt;
    }
    std::string text = ss.str();
    // Offsets are 32-bit; larger sources are refused rather than misplaced.
    if (text.size() >= std::numeric_limits<uint32_t>::max()) {
        if (error) *error = "file too large";
        return std::nullopt;
    }
    return addFile(path, std::move(text));
}

uint32_t columnOf(std::string_view text, uint32_t lineStart, uint32_t offset) {
    uint32_t col = 1;
    for (uint32_t i = lineStart; i < offset && i < text.size(); i++)
        if ((uint8_t(text[i]) & 0xC0) != 0x80) col++;
    return col;
}

SourceLoc SourceManager::locate(FileId id, uint32_t offset) const {
    const File& f = file(id);
    offset = std::min<uint32_t>(offset, uint32_t(f.text.size()));
    auto it = std::upper_bound(f.lineStarts.begin(), f.lineStarts.end(), offset);
    uint32_t line = uint32_t(it - f.lineStarts.begin());
    uint32_t start = f.lineStarts[line - 1];
    return SourceLoc{id, offset, line, columnOf(f.text, start, offset)};
}

std::string_view SourceManager::lineText(FileId id, uint32_t line) const {
    const File& f = file(id);
    if (line == 0 || line > f.lineStarts.size()) return {};
    uint32_t start = f.lineStarts[line - 1];
    uint32_t end = line < f.lineStarts.size() ? f.lineStarts[line] : uint32_t(f.text.size());
    std::string_view s(f.text.data() + start, end - start);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace qlc
