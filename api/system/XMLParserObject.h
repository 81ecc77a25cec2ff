// The natives under the legacy XML document of vantel.xml: XMLParser, the
// tokenizer that XMLDocument.parseXML pulls tokens from, and XMLTag, the
// record each token is read into. The tokenizing is the VM's XML tokenizer;
// these classes only move its tokens into script values.
#pragma once

#include <cstdint>
#include <memory>

#include "gc/GCMember.h"
#include "vm/classes/XMLTag.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class XMLParser;

// One token: kind, text, whether an element ended with "/>", and for an
// element with attributes a new plain object holding them. The accessors
// store and return exactly what they are given.
class XMLTagObject : public ScriptObject {
public:
    XMLTagObject(VTable* vtable, ScriptObject* delegate);
    ~XMLTagObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    uint32_t get_type() const { return type_; }
    void set_type(uint32_t value) { type_ = value; }
    bool get_empty() const { return empty_; }
    void set_empty(bool value) { empty_ = value; }
    String* get_value() const { return value_; }
    void set_value(String* value) { value_ = value; }
    Atom get_attrs() const { return attrs_; }
    void set_attrs(Atom value) { attrs_ = value; }

private:
    uint32_t type_ = 0;
    bool empty_ = false;
    HXgc::GCRCMember<String> value_;
    HXgc::GCAtomSlot attrs_;
};

class XMLTagClass : public ClassClosure {
public:
    explicit XMLTagClass(VTable* cvtable) : ClassClosure(cvtable, XMLTagObject::createInstance) {}
};

// A tokenizer over one source at a time; idle until startParse.
class XMLParserObject : public ScriptObject {
public:
    XMLParserObject(VTable* vtable, ScriptObject* delegate);
    ~XMLParserObject() override;
    static ScriptObject* createInstance(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Starts over on source (TypeError 2007 when null), dropping any earlier
    // parse. Content below the compatibility switch that keeps NULs sees the
    // source cut at its first NUL.
    void startParse(String* source, bool ignoreWhite);
    // Reads the next token into tag (TypeError 2007 when null): 0 with the
    // tag filled in, else the tokenizer's negative status with the tag left
    // as it was (-1 at the end, and before any startParse).
    int32_t getNext(XMLTagObject* tag);

private:
    std::unique_ptr<XMLParser> state_;
    // The text the tokenizer reads, kept alive for it.
    HXgc::GCRCMember<String> text_;
    // The record each token is read into, reused from token to token (the
    // tokenizer clears it first); its attributes are counted and traced.
    XMLTag token_;
};

class XMLParserClass : public ClassClosure {
public:
    explicit XMLParserClass(VTable* cvtable) : ClassClosure(cvtable, XMLParserObject::createInstance) {}
};

} // namespace qvmplus
