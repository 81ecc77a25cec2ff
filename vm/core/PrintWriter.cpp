#include "vm/core/PrintWriter.h"

#include <cstdio>

#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/ObjectOps.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

void PrintWriter::emit(const char* text) {
    if (gcStream)
        gcStream->write(text);
    else if (stream)
        stream->write(text);
}

void PrintWriter::emitBytes(const char* bytes, size_t count) {
    if (gcStream)
        gcStream->writeN(bytes, count);
    else if (stream)
        stream->writeN(bytes, count);
}

PrintWriter& PrintWriter::writeCString(const char* text) {
    emit(text);
    return *this;
}

void PrintWriter::writeBytes(const char* bytes, size_t count) {
    emitBytes(bytes, count);
}

PrintWriter& PrintWriter::writeChar(uint32_t c) {
    char text[2] = {static_cast<char>(c & 0xFF), 0};
    if (text[0]) emit(text);
    return *this;
}

PrintWriter& PrintWriter::writeCodePoint(uint32_t unit) {
    unit &= 0xFFFF;
    char text[4] = {0, 0, 0, 0};
    if (unit < 0x80) {
        text[0] = static_cast<char>(unit);
    } else if (unit < 0x800) {
        text[0] = static_cast<char>(0xC0 | (unit >> 6));
        text[1] = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        text[0] = static_cast<char>(0xE0 | (unit >> 12));
        text[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        text[2] = static_cast<char>(0x80 | (unit & 0x3F));
    }
    if (text[0]) emit(text);
    return *this;
}

PrintWriter& PrintWriter::writeUtf16(const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) writeCodePoint(units[i]);
    return *this;
}

PrintWriter& PrintWriter::writeBool(bool b) {
    return writeCString(b ? "true" : "false");
}

PrintWriter& PrintWriter::writeInt(int32_t value) {
    if (value == 0) return writeCString("0");
    if (value == 1) return writeCString("1");
    char buffer[12];
    int32_t length = sizeof buffer;
    return writeCString(NumberUtils::integerToChars(value, buffer, &length, 10, false));
}

PrintWriter& PrintWriter::writeUint(uint32_t value) {
    if (value == 0) return writeCString("0");
    if (value == 1) return writeCString("1");
    char buffer[12];
    int32_t length = sizeof buffer;
    return writeCString(NumberUtils::integerToChars(static_cast<int32_t>(value), buffer, &length, 10, true));
}

PrintWriter& PrintWriter::writeInt64(int64_t value) {
    if (value >= INT32_MIN && value <= INT32_MAX) return writeInt(static_cast<int32_t>(value));
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return writeCString(buffer);
}

PrintWriter& PrintWriter::writeUint64(uint64_t value) {
    if (value <= UINT32_MAX) return writeUint(static_cast<uint32_t>(value));
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    return writeCString(buffer);
}

PrintWriter& PrintWriter::writeHex64(uint64_t value) {
    if (value <= UINT32_MAX) return writeHex(static_cast<uint32_t>(value));
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return writeCString(buffer);
}

PrintWriter& PrintWriter::writeHex(uint32_t value) {
    char buffer[65];
    int32_t length = sizeof buffer;
    return writeCString(NumberUtils::integerToChars(static_cast<int32_t>(value), buffer, &length, 16, true));
}

PrintWriter& PrintWriter::writeHexNibble(uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[2] = {kDigits[value & 0xF], 0};
    emit(text);
    return *this;
}

PrintWriter& PrintWriter::writeHexByte(uint8_t value) {
    writeHexNibble(value >> 4);
    return writeHexNibble(value);
}

PrintWriter& PrintWriter::writeHexWord(uint16_t value) {
    writeHexByte(static_cast<uint8_t>(value >> 8));
    return writeHexByte(static_cast<uint8_t>(value));
}

PrintWriter& PrintWriter::writeHexDword(uint32_t value) {
    writeHexWord(static_cast<uint16_t>(value >> 16));
    return writeHexWord(static_cast<uint16_t>(value));
}

PrintWriter& PrintWriter::writeHexDwordAt(const uint32_t* value) {
    return writeHexDword(*value);
}

PrintWriter& PrintWriter::writeDouble(double value) {
    if (core) {
        String* text = NumberUtils::doubleToString(core, value, 0, 15);
        return text ? text->printTo(*this) : writeCString("(null)");
    }
    // Without a core (a writer over a plain buffer): the same text, from
    // the digits directly.
    char buffer[NumberUtils::kDoubleToStringBufferSize];
    int32_t length = NumberUtils::doubleToChars(value, 0, 15, buffer);
    emitBytes(buffer, static_cast<size_t>(length));
    return *this;
}

void PrintWriter::walkTemplate(const char* t, ArgumentWriter writeArgument, const void* context) {
    for (; *t; ++t) {
        if (*t != '%') {
            char text[2] = {*t, 0};
            emit(text);
            continue;
        }
        char next = t[1];
        if (next == 0) return;
        if (next >= '1' && next <= '3') writeArgument(*this, next - '1', context);
        ++t;
    }
}

void PrintWriter::formatTemplate(const char* templateText, const char* a1, const char* a2, const char* a3) {
    const char* arguments[3] = {a1, a2, a3};
    walkTemplate(
        templateText,
        [](PrintWriter& writer, int32_t index, const void* context) {
            const char* text = static_cast<const char* const*>(context)[index];
            if (text) writer.writeCString(text);
        },
        arguments);
}

PrintWriter& PrintWriter::writeString(const String* s) {
    if (!s) return writeCString("(null)");
    return s->printTo(*this);
}

PrintWriter& PrintWriter::writeAtom(Atom atom) {
    if (atomIsNull(atom)) return writeCString("null");
    switch (atomKind(atom)) {
    case kObjectType:
        return ObjectOps::get().describe(atomPtr(atom), *this);
    case kStringType:
        writeChar('"');
        static_cast<const String*>(atomPtr(atom))->printTo(*this);
        return writeChar('"');
    case kNamespaceType:
        return static_cast<const Namespace*>(atomPtr(atom))->print(*this);
    case kSpecialType:
        return writeCString("undefined");
    case kBooleanType:
        return writeBool(atomGetBoolean(atom));
    case kIntptrType:
        return writeInt(atomGetInt(atom));
    case kDoubleType:
        return writeDouble(atomGetDouble(atom));
    default: // an unused word: not a value
        return *this;
    }
}

PrintWriter& PrintWriter::writeObject(const ScriptObject* object) {
    if (!object) return writeCString("null");
    return ObjectOps::get().describe(object, *this);
}

PrintWriter& PrintWriter::writeMultiname(const Multiname* m) {
    if (!m) return writeCString("null");
    return m->print(*this, 0);
}

PrintWriter& PrintWriter::writeNamespace(const Namespace* ns) {
    if (!ns) return writeCString("null");
    return ns->print(*this);
}

PrintWriter& PrintWriter::writeNamespaceSet(const NamespaceSet* set) {
    if (!set) return writeCString("null");
    return set->print(*this);
}

void PrintWriter::formatTemplate(const char* templateText, const String* a1, const String* a2,
                                 const String* a3) {
    const String* arguments[3] = {a1, a2, a3};
    walkTemplate(
        templateText,
        [](PrintWriter& writer, int32_t index, const void* context) {
            const String* s = static_cast<const String* const*>(context)[index];
            if (s) s->printTo(writer);
        },
        arguments);
}

} // namespace qvmplus
