// An open file's handle, as the foundation framework hands them out: a
// descriptor opened for reading, writing or both, with its offset, writes of
// whole buffers, truncation and synchronisation. Failures come back as false
// with the POSIX error; a write past the process's file-size limit fails with
// EFBIG instead of ending the process (SIGXFSZ is ignored once a handle
// exists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hostfoundation {

class FileHandle {
public:
    enum class Access { Read, Write, ReadWrite };

    // Null with *error set when the file cannot be opened; never creates.
    static std::unique_ptr<FileHandle> open(const std::string& path, Access access, int* error);
    // Opens relative (a path below root, "/"-separated, with no "." or ".."
    // component) by walking from root's own descriptor one component at a
    // time, following no symbolic link: a link anywhere on the way, one
    // swapped in after a caller checked the path included, fails with ELOOP
    // or ENOTDIR, so what is opened lies under root as the caller saw it.
    // create makes a missing last component (0644); truncate empties it.
    static std::unique_ptr<FileHandle> openBeneath(const std::string& root, const std::string& relative,
                                                   Access access, bool create, bool truncate, int* error);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int descriptor() const { return fd_; }
    bool seekToOffset(uint64_t offset, int* error);
    // Moves to the end; *offset receives it.
    bool seekToEnd(uint64_t* offset, int* error);
    bool offset(uint64_t* out, int* error);
    // Writes every byte (retrying short writes) at the current offset.
    bool write(const void* data, size_t length, int* error);
    // One read of at most length bytes; *count 0 at the end.
    bool read(void* buffer, size_t length, size_t* count, int* error);
    // The same at a given offset, the handle's own offset left where it is
    // (a write past the end leaves a gap that reads as zero bytes).
    bool writeAt(uint64_t offset, const void* data, size_t length, int* error);
    bool readAt(uint64_t offset, void* buffer, size_t length, size_t* count, int* error);
    // Writes every byte of data at offset through descriptor fd, retrying
    // short and interrupted writes; 0, or the error (ENOSPC for a write that
    // takes nothing, EFBIG past the largest offset), *done the bytes written.
    static int writeAllAt(int fd, uint64_t offset, const void* data, size_t length, size_t* done);
    bool truncateAtOffset(uint64_t length, int* error);
    bool synchronize(int* error);

private:
    explicit FileHandle(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace hostfoundation
