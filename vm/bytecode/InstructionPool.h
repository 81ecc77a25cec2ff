// What the instruction printer needs of a method's constant pool: the sizes
// of its tables, its numeric constants and the texts of its strings,
// namespaces, multinames, methods and classes. The block reader's pool
// implements it; index 0 and indexes at or past a count are never asked for.
#pragma once

#include <cstdint>

namespace qvmplus {

class PrintWriter;

class InstructionPool {
public:
    virtual ~InstructionPool() = default;

    virtual uint32_t stringCount() const = 0;
    virtual uint32_t intCount() const = 0;
    virtual uint32_t uintCount() const = 0;
    virtual uint32_t doubleCount() const = 0;
    virtual uint32_t namespaceCount() const = 0;
    virtual uint32_t multinameCount() const = 0;
    virtual uint32_t methodCount() const = 0;
    virtual uint32_t classCount() const = 0;

    virtual int32_t intAt(uint32_t index) const = 0;
    virtual uint32_t uintAt(uint32_t index) const = 0;
    virtual double doubleAt(uint32_t index) const = 0;

    // The string's text (made from the pool's bytes when not yet made).
    virtual void writeString(PrintWriter& writer, uint32_t index) const = 0;
    virtual void writeNamespaceUri(PrintWriter& writer, uint32_t index) const = 0;
    // The multiname, decoded into a zeroed name, in its full display form.
    virtual void writeMultiname(PrintWriter& writer, uint32_t index) const = 0;
    // The name of the class's instance type.
    virtual void writeClassName(PrintWriter& writer, uint32_t index) const = 0;
    // The method's name; false, writing nothing, when it has none. Any index
    // below methodCount() may be asked.
    virtual bool writeMethodName(PrintWriter& writer, uint32_t index) const = 0;
};

} // namespace qvmplus
