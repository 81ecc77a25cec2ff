// A print writer that writes into its own growable byte stream in the
// collector's heap: how the VM builds message texts and display strings.
// The stream's bytes are NUL-terminated at all times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/core/NonGCOutputStream.h"
#include "vm/core/PrintWriter.h"

namespace qvmplus {

class QvmCore;
class String;
class StringCore;

class StringBuffer : public PrintWriter {
public:
    // The growable byte sink: an ordinary object (on the stack or a member of
    // another object) whose buffer is a plain-data managed block.
    class StringOutputStream : public NonGCOutputStream {
    public:
        explicit StringOutputStream(HXgc::GC* gc) : gc(gc) {}
        ~StringOutputStream() override;
        StringOutputStream(const StringOutputStream&) = delete;
        StringOutputStream& operator=(const StringOutputStream&) = delete;

        void write(const char* text) override;
        void writeN(const char* bytes, size_t count) override;
        // The same append as a direct entry.
        void writeBytes(const char* bytes, size_t count);
        // Makes room for request bytes: grows to 2 * (length + request) + 2
        // bytes unless length + request is below the usable size.
        void grow(uint32_t request);

        HXgc::GC* gc;
        // Null before the first write.
        char* buffer = nullptr;
        uint32_t length = 0;

    private:
        // A stream outside the managed heap keeps its buffer reachable
        // through a root over the buffer field: in unmanaged memory nothing
        // else would let marking find it.
        std::optional<HXgc::GCRoot> root_;
    };

    explicit StringBuffer(HXgc::GC* gc) : out_(gc) { stream = &out_; }
    // Writes on the core's collector and remembers the core, so numbers are
    // converted through it.
    explicit StringBuffer(QvmCore* core);
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;

    // The text written so far (the empty C string before any write).
    const char* c_str() const { return out_.buffer ? out_.buffer : ""; }
    uint32_t length() const { return out_.length; }
    // The text as a String (read as UTF-8, not strict).
    String* toString(StringCore* core) const;

private:
    StringOutputStream out_;
};

} // namespace qvmplus
