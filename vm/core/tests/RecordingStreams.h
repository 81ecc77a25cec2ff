// Output streams for print writer tests that record every call: "T:" for a
// text, "B:" for a byte run.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "vm/core/GCOutputStream.h"
#include "vm/core/NonGCOutputStream.h"

namespace qvmplus {

struct CallRecord {
    std::vector<std::string> calls;

    void text(const char* t) { calls.push_back("T:" + std::string(t)); }
    void bytes(const char* b, size_t n) { calls.push_back("B:" + std::string(b, n)); }
    // Everything written, without the call marks.
    std::string output() const {
        std::string all;
        for (const std::string& c : calls) all += c.substr(2);
        return all;
    }
    // The output so far; starts a new record.
    std::string take() {
        std::string out = output();
        calls.clear();
        return out;
    }
};

class RecordingStream : public NonGCOutputStream, public CallRecord {
public:
    void write(const char* t) override { text(t); }
    void writeN(const char* b, size_t n) override { bytes(b, n); }
};

// A managed stream; make it with create (the record itself lives outside the
// managed heap, in the test).
class RecordingGCStream : public GCOutputStream {
public:
    static RecordingGCStream* create(HXgc::GC* gc, CallRecord* record) {
        void* memory = gc->allocate(sizeof(RecordingGCStream), HXgc::GC::kZero | HXgc::GC::kFinalize);
        return new (memory) RecordingGCStream(record);
    }
    void write(const char* t) override { record->text(t); }
    void writeN(const char* b, size_t n) override { record->bytes(b, n); }

    CallRecord* record;

private:
    explicit RecordingGCStream(CallRecord* r) : record(r) {}
};

} // namespace qvmplus
