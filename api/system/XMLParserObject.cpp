#include "api/system/XMLParserObject.h"

#include "api/system/shared/ApiRoutines.h"
#include "vm/classes/ObjectClass.h"
#include "vm/classes/XMLParser.h"
#include "vm/classes/XMLTag.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

XMLTagObject::XMLTagObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {
    attrs_ = undefinedAtom;
}

XMLTagObject::~XMLTagObject() {
    value_.clear();
    attrs_ = undefinedAtom;
}

ScriptObject* XMLTagObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(XMLTagObject))) XMLTagObject(vt, cls->prototype());
}

bool XMLTagObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        value_.trace(gc);
        attrs_.trace(gc);
    }
    return more;
}

XMLParserObject::XMLParserObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate), token_(core()->gc()) {}

XMLParserObject::~XMLParserObject() {
    state_.reset();
    text_.clear();
}

ScriptObject* XMLParserObject::createInstance(ClassClosure* cls) {
    VTable* vt = cls->ivtable();
    return new (ScriptObject::allocate(vt, sizeof(XMLParserObject))) XMLParserObject(vt, cls->prototype());
}

bool XMLParserObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        text_.trace(gc);
        token_.attrs.gcTrace(gc);
    }
    return more;
}

void XMLParserObject::startParse(String* source, bool ignoreWhite) {
    player::checkNullArgumentForObject(this, source, "source");
    // The tokenizer reads the caller's switches, and builds the core's
    // entity table on first use.
    auto state = std::make_unique<XMLParser>(core(), source);
    state->setIgnoreWhitespace(ignoreWhite);
    text_ = state->text();
    state_ = std::move(state);
}

int32_t XMLParserObject::getNext(XMLTagObject* tag) {
    player::checkNullArgumentForObject(this, tag, "tag");
    if (!state_) return XMLParser::kEnd;
    XMLTag& token = token_;
    const int32_t status = state_->getNext(token);
    if (status != XMLParser::kOk) return status;

    tag->set_type(uint32_t(token.type));
    tag->set_value(token.value);
    tag->set_empty(token.empty);
    if (token.attrs.length() == 0) {
        tag->set_attrs(nullObjectAtom);
        return status;
    }
    ScriptObject* attrs = static_cast<ObjectClass*>(toplevel()->objectClass())->newObject();
    uint32_t index = 0;
    String* name = nullptr;
    String* value = nullptr;
    while (token.nextAttribute(index, name, value)) {
        uint32_t element;
        if (name->toArrayIndex(element))
            attrs->setPropertyByIndex(element, value->atom());
        else
            attrs->setPropertyByName(name->atom(), value->atom());
    }
    tag->set_attrs(attrs->atom());
    return status;
}

} // namespace qvmplus
