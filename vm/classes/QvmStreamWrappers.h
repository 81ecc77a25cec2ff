// The adapters through which one value is read from or written to any VM
// stream: they forward the byte source or sink to the wrapped stream and
// answer the Toplevel they were built with. They own neither.
#pragma once

#include "vm/classes/QvmPlusObjectInput.h"
#include "vm/classes/QvmPlusObjectOutput.h"

namespace qvmplus {

class QvmInputWrapper : public QvmPlusObjectInput {
public:
    QvmInputWrapper(Toplevel* toplevel, DataInput* input, const ObjectEncodingTypes& types = {})
        : QvmPlusObjectInput(toplevel, types), toplevel_(toplevel), input_(input) {}
    uint32_t available() override { return input_->available(); }
    void read(void* dst, uint32_t n) override { input_->read(dst, n); }
    Toplevel* toplevel() const override { return toplevel_; }

private:
    Toplevel* toplevel_;
    DataInput* input_;
};

class QvmOutputWrapper : public QvmPlusObjectOutput {
public:
    QvmOutputWrapper(Toplevel* toplevel, DataOutput* output, const ObjectEncodingTypes& types = {})
        : QvmPlusObjectOutput(toplevel, types), toplevel_(toplevel), output_(output) {}
    void write(const void* src, uint32_t n) override { output_->write(src, n); }
    Toplevel* toplevel() const override { return toplevel_; }

private:
    Toplevel* toplevel_;
    DataOutput* output_;
};

} // namespace qvmplus
