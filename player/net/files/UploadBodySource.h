// The body of one file upload: the texts the multipart builder makes
// (request header text, the part before the file data, the part after it,
// the boundary) and the file itself, read in chunks so that the upload
// driver can append head, file data and tail to the request body. Also the
// name part of a path and the test of a file name that downloads and
// uploads apply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace player {

class CTFileManager;
class IVantelFileReadOnly;

class UploadBodySource {
public:
    static constexpr uint32_t kChunkLimit = 32768;
    // Ten '-' and thirty characters of the random rule.
    static constexpr size_t kBoundaryLength = 40;

    explicit UploadBodySource(CTFileManager* files);
    ~UploadBodySource();
    UploadBodySource(const UploadBodySource&) = delete;
    UploadBodySource& operator=(const UploadBodySource&) = delete;

    // True when the file manager opened the file for reading.
    bool open(const char* path);
    // The chunk buffer becomes min(fileSize, 32,768) bytes large.
    bool allocateChunk(uint64_t fileSize);
    // Below the buffer's end: the bytes from the position to it, without
    // reading. At the end: reads min(buffer size, maximum) bytes into the
    // buffer, the position becomes 0, and the count read is the answer (0
    // when the file has no more or cannot be read).
    uint32_t nextChunk(uint32_t maximum);
    const uint8_t* chunkData() const { return chunk_.data(); }
    uint32_t chunkSize() const { return uint32_t(chunk_.size()); }
    uint32_t position() const { return position_; }
    void setPosition(uint32_t position) { position_ = position; }

    // Makes the boundary once (an existing one stays): ten '-' and thirty
    // characters from the secure random generator by the character rule.
    void makeBoundary();
    // The thirty characters of the rule for a 32-bit value: ten steps of
    // three characters from v = r & 7, r shifted right by 3 (arithmetic)
    // after each: 'D'+v when bit 0 is set else 'a'+v; 'F'+v when bit 1 is
    // set else 'e'+v; '0'+v.
    static std::string boundaryCharacters(int32_t random);

    std::string requestHeaders;
    std::string bodyHead;
    std::string bodyTail;
    std::string boundary;

private:
    CTFileManager* files_;
    std::unique_ptr<IVantelFileReadOnly> file_;
    std::vector<uint8_t> chunk_;
    uint32_t position_ = 0;
};

// The text after the last '/' or ':' of the path; empty when it holds
// neither.
std::string fileNameOfPath(std::string_view path);
// False when the name (UTF-8, read as UTF-16 units) holds a unit below 32
// or any of / \ : * ? " < > % |; an empty name is valid.
bool isValidFileName(std::string_view name);
bool isValidFileName(std::u16string_view name);

} // namespace player
