// The VM's text writer: formats texts, characters, UTF-16 code units, integers
// in decimal and hexadecimal, numbers, Strings, atoms and the VM's descriptive
// objects into bytes on an output stream. Every write goes straight to the
// stream (which does any buffering): to the managed stream when there is one,
// else to the unmanaged one, else nowhere. The writer owns nothing and never
// releases a stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/GCOutputStream.h"
#include "vm/core/NonGCOutputStream.h"

namespace qvmplus {

class Multiname;
class Namespace;
class NamespaceSet;
class QvmCore;
class ScriptObject;
class String;

class PrintWriter {
public:
    PrintWriter() = default;
    explicit PrintWriter(NonGCOutputStream* s) : stream(s) {}
    // The stream goes in through the collector's barrier: a writer inside a
    // managed object that marking has already scanned gets that object
    // queued again; on the stack or in unmanaged memory it is a plain store.
    explicit PrintWriter(GCOutputStream* s) : gcStream(s) {}

    // Clears both streams: the writer writes nothing until given another.
    void reset() {
        gcStream = nullptr;
        stream = nullptr;
    }

    PrintWriter& writeCString(const char* text);
    void writeBytes(const char* bytes, size_t count);
    // The low 8 bits; nothing for 0.
    PrintWriter& writeChar(uint32_t c);
    // The low 16 bits as one UTF-16 code unit: ASCII as is (nothing for 0),
    // anything else as its UTF-8 bytes (a surrogate encoded by itself).
    PrintWriter& writeCodePoint(uint32_t unit);
    PrintWriter& writeUtf16(const char16_t* units, size_t count);
    PrintWriter& writeBool(bool b);
    PrintWriter& writeInt(int32_t value);
    PrintWriter& writeUint(uint32_t value);
    // The whole 64-bit value; a value that fits 32 bits as writeInt/writeUint.
    PrintWriter& writeInt64(int64_t value);
    PrintWriter& writeUint64(uint64_t value);
    // Lower-case hexadecimal without prefix or leading zeros; the 64-bit form
    // is for addresses and other pointer-sized words.
    PrintWriter& writeHex(uint32_t value);
    PrintWriter& writeHex64(uint64_t value);
    // Upper-case, zero-padded hexadecimal of 1, 2, 4 and 8 digits.
    PrintWriter& writeHexNibble(uint32_t value);
    PrintWriter& writeHexByte(uint8_t value);
    PrintWriter& writeHexWord(uint16_t value);
    PrintWriter& writeHexDword(uint32_t value);
    PrintWriter& writeHexDwordAt(const uint32_t* value);
    // The shortest text of the number, as the number-to-text conversion gives
    // it: as a String of the core when the writer has one, else straight from
    // the digits.
    PrintWriter& writeDouble(double value);

    // Writes the template with "%1", "%2" and "%3" replaced by the texts a1..a3
    // (nothing for a null one). A '%' before any other character is dropped
    // with that character; a '%' at the end ends the output.
    void formatTemplate(const char* templateText, const char* a1, const char* a2, const char* a3);
    // The same with Strings (written through String::printTo).
    void formatTemplate(const char* templateText, const String* a1, const String* a2, const String* a3);
    // The String's text as UTF-8 (String::printTo); "(null)" for null.
    PrintWriter& writeString(const String* s);
    // A value by kind: "null" for every null, "undefined", "true"/"false",
    // an integer in decimal, a double as writeDouble, a String between double
    // quotes (nothing escaped), a namespace's URI, an object's description;
    // nothing for any other word.
    PrintWriter& writeAtom(Atom atom);
    // The object's own description; "null" for null.
    PrintWriter& writeObject(const ScriptObject* object);
    // The full display form of a multiname; "null" for null.
    PrintWriter& writeMultiname(const Multiname* m);
    // A namespace's URI; "null" for none.
    PrintWriter& writeNamespace(const Namespace* ns);
    // "{" the members separated by "," ("public" for a public namespace, the
    // URI otherwise) "}"; "null" for none.
    PrintWriter& writeNamespaceSet(const NamespaceSet* set);

    // The managed stream, or null. An exactly traced owner traces it.
    HXgc::GCMember<GCOutputStream> gcStream;
    // The unmanaged stream (used when there is no managed one), or null.
    NonGCOutputStream* stream = nullptr;
    // The core whose Strings numbers are converted to, or null; set by the
    // owner. Neither reset nor a change of stream touches it.
    QvmCore* core = nullptr;

private:
    void emit(const char* text);
    void emitBytes(const char* bytes, size_t count);
    // Walks the template, calling writeArgument(writer, 0..2, context) for each placeholder.
    using ArgumentWriter = void (*)(PrintWriter& writer, int32_t index, const void* context);
    void walkTemplate(const char* templateText, ArgumentWriter writeArgument, const void* context);
};

} // namespace qvmplus
