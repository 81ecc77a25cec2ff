// The older object encoding for values of the current script machine: one
// value as a marker byte and a big-endian body, objects written once each
// and referred to by their place in a per-stream table afterwards. Encoded
// objects of ByteArray and the other object streams go through it when
// their objectEncoding is 0, and so do current values inside legacy
// messages whose owner speaks it.
//
// Both directions of the older encoding sit on the newer encoding's reader
// and writer: the reader reads the value after a switch marker (17) in the
// newer encoding,
// from the same stream, and the writer shares the dynamic-property writer
// and the class member lists. The reader checks every length against the
// bytes left before it allocates anything (EOFError 2030), and both bound
// nesting by the core's stack guard (1023). In content of version 9 or
// lower the newer encoding's vector and dictionary markers are out of range
// (RangeError 2006); a Dictionary is written as a plain object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/classes/QvmStreamWrappers.h"

namespace qvmplus {
class ClassClosure;
class ScriptObject;
class String;
class Traits;
} // namespace qvmplus

namespace player {

// What the player decides for both directions: the root content version
// and the classes written specially.
struct ScriptQmfClasses {
    int32_t rootVersion = 0;
    qvmplus::ClassClosure* movieClip = nullptr;
    qvmplus::ClassClosure* xmlDocument = nullptr;
    static ScriptQmfClasses of(qvmplus::Toplevel* toplevel);
};

// The newer encoding as the player writes it: an XMLDocument as marker 7
// and its text (the same document again by its place in the object table).
// Values inside messages follow the message rules too: a MovieClip goes as
// undefined, and in content of version 9 or lower a Dictionary as a plain
// object.
class ScriptQmf3Output : public qvmplus::QvmOutputWrapper {
public:
    ScriptQmf3Output(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output, bool messageRules);
    bool writeAtomHook(qvmplus::Atom value) override;

private:
    ScriptQmfClasses classes_;
    bool messageRules_;
};

// The newer encoding as the player reads it: marker 7 is an XMLDocument of
// the text that follows (or the object table's entry it refers to, 2006
// past the table's end). With the message rules, content of version 9 or
// lower reads vector and dictionary markers as out of range (2006).
class ScriptQmf3Input : public qvmplus::QvmInputWrapper {
public:
    ScriptQmf3Input(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input, bool messageRules);
    bool readAtomHook(uint8_t marker, qvmplus::Atom* value) override;

protected:
    ScriptQmfClasses classes_;

private:
    bool messageRules_;
};

class ScriptQmf0Output : public qvmplus::QvmOutputWrapper {
public:
    // The table's last place: objects past it are written in full again.
    static constexpr uint32_t kMaxReferences = 65535;
    static constexpr uint32_t kMaxDepth = 1024;

    // strictArrays: arrays whose keys are all indexes go as strict arrays.
    ScriptQmf0Output(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output, bool strictArrays);
    ~ScriptQmf0Output() override;

    // One value of the older encoding.
    void writeQmf0(qvmplus::Atom value);
    // The dynamic-property writer's entries, in the encoding being written.
    void writeDynamicProperty(qvmplus::String* name, qvmplus::Atom value) override;
    // The places of the objects the next values enter begin at base: a
    // value written inside a message whose earlier values took base places
    // already. Objects this writer entered before keep their places, so one
    // writer serves every value of a message.
    void setReferenceBase(uint32_t base) {
        referenceBase_ = base;
        entered_ = 0;
    }
    // Objects entered since the base was set.
    uint32_t referencesEntered() const { return entered_; }
    // The message's table was cut back to count places: objects at later
    // places are written in full when met again.
    void forgetPlacesFrom(uint32_t count);

private:
    struct ClassRecord {
        qvmplus::String* alias = nullptr;
        bool dynamic = false;
        std::vector<qvmplus::String*> members;
    };
    const ClassRecord& recordFor(qvmplus::Traits* t);
    // Marker 7 and the place when the object is in the table, else enters
    // it (while there is room) and answers false.
    bool writeReference(qvmplus::ScriptObject* o);
    void writeObject(qvmplus::ScriptObject* o);
    void writeBody(qvmplus::ScriptObject* o, bool isArray);
    void writeDynamicProperties(qvmplus::ScriptObject* o);
    void writeName(qvmplus::String* name);
    void writeText(qvmplus::String* s, bool longForm);
    void writeU16(uint16_t v) { writeShort(v); }
    bool isStrictArray(qvmplus::ScriptObject* a);
    bool isFunctionAtom(qvmplus::Atom v) const;
    bool isMovieClip(qvmplus::ScriptObject* o) const;

    qvmplus::Toplevel* top_;
    bool strictArrays_;
    ScriptQmfClasses classes_;
    std::unordered_map<qvmplus::ScriptObject*, uint32_t> references_;
    std::unordered_map<qvmplus::Traits*, ClassRecord> records_;
    // Every object written stays alive while the writer exists, so that a
    // collected one's address cannot come back as another object.
    struct Kept;
    std::unique_ptr<Kept> kept_;
    uint32_t referenceBase_ = 0;
    uint32_t entered_ = 0;
    uint32_t depth_ = 0;
    // Inside the older encoding (the dynamic-property writer's entries go
    // there) rather than inside a value of the newer one.
    uint32_t qmf0Depth_ = 0;
};

// Its values after a switch marker are read by the newer encoding's reader
// with the message rules.
class ScriptQmf0Input : public ScriptQmf3Input {
public:
    static constexpr uint32_t kMaxDepth = 1024;

    ScriptQmf0Input(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input);
    ~ScriptQmf0Input() override;

    // One value of the older encoding.
    qvmplus::Atom readQmf0();
    // The value of a marker already read.
    qvmplus::Atom readAfterMarker(uint8_t marker) { return readMarked(marker); }
    // Places below base are those of objects another decoder of the same
    // message read: earlier answers the current value of one (undefined
    // when it has none, which is out of range, 2006). The objects this
    // reader enters take the places from base on.
    void setReferenceBase(uint32_t base, std::function<qvmplus::Atom(uint32_t)> earlier) {
        referenceBase_ = base;
        earlier_ = std::move(earlier);
    }
    // The objects entered, in the order of their places.
    uint32_t enteredCount() const;
    qvmplus::Atom enteredAt(uint32_t i) const;

private:
    qvmplus::Atom readMarked(uint8_t marker);
    qvmplus::Atom readObjectBody(qvmplus::Atom object);
    qvmplus::String* readText(uint32_t length, bool intern);
    qvmplus::Atom enter(qvmplus::Atom object);

    qvmplus::Toplevel* top_;
    struct Kept;
    std::unique_ptr<Kept> kept_;
    uint32_t referenceBase_ = 0;
    std::function<qvmplus::Atom(uint32_t)> earlier_;
    uint32_t depth_ = 0;
    std::string buffer_;
    static constexpr uint32_t kMaxCachedText = 64;
    static constexpr uint32_t kCachedTexts = 256;
    struct CachedText {
        std::string bytes;
        bool interned = false;
        qvmplus::String* string = nullptr;
    };
    CachedText cache_[kCachedTexts];
};

} // namespace player
