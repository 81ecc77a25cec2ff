// The legacy XML tree: node records, their changes, names, namespaces and
// script faces, the parser over the UTF-16 tokenizer and the printer.
#include "player/legacy/XmlNodeRecord.h"

#include <cstring>
#include <new>
#include <utility>

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/foundation/XmlTokenizer16.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/LegacyTextEscapes.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"

namespace player {

namespace {

StringRep16* newString(LegacyPlayer& player, const char16_t* units, int32_t length) {
    if (length <= 0) return player.emptyString();
    return StringRep16::create(player.collector(), units, length,
                               player.rootContentVersion() < contentversion::kUnicodeText);
}

StringRep16* newString(LegacyPlayer& player, const std::u16string& units) {
    return newString(player, units.data(), int32_t(units.size()));
}

bool sameUnits(StringRep16* a, StringRep16* b) {
    if (a == b) return true;
    if (!a || !b || a->length() != b->length()) return false;
    return std::memcmp(a->chars(), b->chars(), size_t(a->length()) * sizeof(char16_t)) == 0;
}

// Counted pointer fields of a record: the new object is counted before the
// old one is released.
void storeCounted(XmlNodeRecord* container, ScriptObject*& field, ScriptObject* value) {
    if (field == value) return;
    HXgc::GC* gc = HXgc::GC::collectorOf(container);
    gc->barrierHit(container);
    if (value) ScriptAtom::retain(ScriptAtom::fromObjectPointer(value));
    ScriptObject* old = field;
    field = value;
    if (old) ScriptAtom::release(ScriptAtom::fromObjectPointer(old));
}

// An attribute variable declaring a namespace: its prefix (empty for the
// default namespace) into out; false when the name does not start with
// "xmlns".
bool namespaceDeclaration(StringRep16* name, const char16_t*& prefix, int32_t& prefixLength) {
    static constexpr char16_t kXmlns[] = u"xmlns";
    if (!name || name->length() < 5) return false;
    const char16_t* units = name->chars();
    if (std::memcmp(units, kXmlns, 5 * sizeof(char16_t)) != 0) return false;
    if (name->length() < 7 || units[5] != ':') {
        prefix = units;
        prefixLength = 0;
    } else {
        prefix = units + 6;
        prefixLength = name->length() - 6;
    }
    return true;
}

} // namespace

// ---- Construction

void* XmlNodeRecord::allocate(HXgc::GC* gc, size_t size) {
    return gc->allocate(uint32_t(size), HXgc::GC::kContainsPointers | HXgc::GC::kExact | HXgc::GC::kFinalize |
                                            HXgc::GC::kZero);
}

XmlNodeRecord::XmlNodeRecord(int32_t type, bool document) : type_(uint8_t(type)), document_(document) {}

XmlNodeRecord* XmlNodeRecord::create(LegacyPlayer& player, int32_t type, StringRep16* text) {
    void* memory = allocate(player.collector(), sizeof(XmlNodeRecord));
    if (!memory) return nullptr;
    auto* node = new (memory) XmlNodeRecord(type, false);
    if (text) node->storeText(text, 0, 0, type == kElementNode ? kNameText : kValueText);
    return node;
}

XmlNodeRecord::~XmlNodeRecord() {
    // Counted references go; the traced ones die with their collector.
    for (ScriptObject** field : {&attributes_, &childNodes_, &scriptObject_})
        if (ScriptObject* object = *field) {
            *field = nullptr;
            ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
        }
    std::vector<XmlNodeRecord*>().swap(children_);
}

bool XmlNodeRecord::gcTrace(HXgc::GC* gc, size_t) {
    for (const void* p : {static_cast<const void*>(next_), static_cast<const void*>(previous_),
                          static_cast<const void*>(parent_), static_cast<const void*>(firstChild_),
                          static_cast<const void*>(attributes_), static_cast<const void*>(text_),
                          static_cast<const void*>(prefix_), static_cast<const void*>(localName_),
                          static_cast<const void*>(namespaceURI_), static_cast<const void*>(childNodes_),
                          static_cast<const void*>(scriptObject_)})
        gc->tracePointer(p);
    for (XmlNodeRecord* child : children_) gc->tracePointer(child);
    return false;
}

template <class T>
void XmlNodeRecord::storeField(T*& field, T* value) {
    if (value) HXgc::GC::collectorOf(this)->barrierHit(this);
    field = value;
}

void XmlNodeRecord::storeText(StringRep16* text, int32_t offset, int32_t length, uint8_t storage) {
    storeField(text_, text);
    viewOffset_ = offset;
    viewLength_ = length;
    storage_ = storage;
}

void XmlNodeRecord::forgetNameCaches() {
    prefix_ = localName_ = namespaceURI_ = nullptr;
}

void XmlNodeRecord::setScriptObject(ScriptObject* object) {
    storeCounted(this, scriptObject_, object);
}

void XmlNodeRecord::setAttributesObject(ScriptObject* object) {
    storeCounted(this, attributes_, object);
}

// ---- Tree changes

XmlNodeRecord* XmlNodeRecord::lastChild() const {
    XmlNodeRecord* last = firstChild_;
    while (last && last->next_) last = last->next_;
    return last;
}

bool XmlNodeRecord::isAncestorOrSelf(const XmlNodeRecord* node) const {
    for (const XmlNodeRecord* p = node; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

bool XmlNodeRecord::passedOver(LegacyPlayer& player) const {
    return (type_ == kDeclarationNode || type_ == kDocTypeNode) &&
           player.rootContentVersion() == contentversion::kXmlDeclarationsPassedOver;
}

void XmlNodeRecord::linkSiblings(LegacyPlayer& player, size_t index) {
    if (index >= children_.size()) return;
    XmlNodeRecord* child = children_[index];
    if (child->passedOver(player)) {
        child->previous_ = child->next_ = nullptr;
        return;
    }
    XmlNodeRecord* previous = nullptr;
    for (size_t i = index; i > 0; --i)
        if (!children_[i - 1]->passedOver(player)) {
            previous = children_[i - 1];
            break;
        }
    XmlNodeRecord* next = nullptr;
    for (size_t i = index + 1; i < children_.size(); ++i)
        if (!children_[i]->passedOver(player)) {
            next = children_[i];
            break;
        }
    child->storeField(child->previous_, previous);
    child->storeField(child->next_, next);
    if (previous)
        previous->storeField(previous->next_, child);
    else
        storeField(firstChild_, child);
    if (next) next->storeField(next->previous_, child);
}

void XmlNodeRecord::appendNew(LegacyPlayer& player, XmlNodeRecord* child) {
    HXgc::GC::collectorOf(this)->barrierHit(this);
    children_.push_back(child);
    child->storeField(child->parent_, this);
    linkSiblings(player, children_.size() - 1);
}

void XmlNodeRecord::detachFromParent(LegacyPlayer& player) {
    if (parent_) parent_->removeChild(player, this);
}

void XmlNodeRecord::appendChild(LegacyPlayer& player, XmlNodeRecord* child) {
    if (!child || child->isAncestorOrSelf(this) || child->parent_ == this) return;
    child->detachFromParent(player);
    appendNew(player, child);
    refreshChildNodes(player);
}

void XmlNodeRecord::insertBefore(LegacyPlayer& player, XmlNodeRecord* child, XmlNodeRecord* before) {
    if (!before) {
        appendChild(player, child);
        return;
    }
    if (!child || before->parent_ != this || child->parent_ == this || child->isAncestorOrSelf(this)) return;
    child->detachFromParent(player);
    size_t index = 0;
    while (index < children_.size() && children_[index] != before) ++index;
    HXgc::GC::collectorOf(this)->barrierHit(this);
    children_.insert(children_.begin() + std::ptrdiff_t(index), child);
    child->storeField(child->parent_, this);
    linkSiblings(player, index);
    refreshChildNodes(player);
}

void XmlNodeRecord::removeChild(LegacyPlayer& player, XmlNodeRecord* child) {
    if (!child || child->parent_ != this) return;
    XmlNodeRecord* previous = child->previous_;
    XmlNodeRecord* next = child->next_;
    if (previous) previous->storeField(previous->next_, next);
    if (firstChild_ == child) storeField(firstChild_, next);
    if (next) next->storeField(next->previous_, previous);
    // A declaration has no links: the first link moves past it as well.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == child) {
            children_.erase(children_.begin() + std::ptrdiff_t(i));
            break;
        }
    child->previous_ = child->next_ = child->parent_ = nullptr;
    refreshChildNodes(player);
}

void XmlNodeRecord::removeAllChildren(LegacyPlayer& player) {
    for (XmlNodeRecord* child : children_) child->previous_ = child->next_ = child->parent_ = nullptr;
    children_.clear();
    firstChild_ = nullptr;
    refreshChildNodes(player);
}

void XmlNodeRecord::copyAttributes(LegacyPlayer& player, ScriptObject* object) {
    ScriptObject* copy = nullptr;
    if (object && object->slotCount() > 0) {
        copy = player.createScriptObject(ScriptObject::kMinimumCapacity);
        if (!copy) return;
        RCScriptAtom held(ScriptAtom::fromObjectPointer(copy));
        VariableIterator variables(object);
        while (ScriptVariable* slot = variables.next())
            copy->setVariable(ScriptObject::nameAtomOf(slot), slot->value.unboxed(), 0);
        setAttributesObject(copy);
        return;
    }
    setAttributesObject(nullptr);
}

XmlNodeRecord* XmlNodeRecord::clone(LegacyPlayer& player, bool deep) {
    auto copyOne = [&player](XmlNodeRecord* from) -> XmlNodeRecord* {
        XmlNodeRecord* node = create(player, from->type_, nullptr);
        if (!node) return nullptr;
        node->storeText(from->text_, from->viewOffset_, from->viewLength_, from->storage_);
        if (from->attributes_) node->copyAttributes(player, from->attributes_);
        return node;
    };
    XmlNodeRecord* root = copyOne(this);
    if (!root || !deep) return root;
    // Depth first with an explicit stack; children are pushed last first,
    // so each parent receives its copies in document order.
    std::vector<std::pair<XmlNodeRecord*, XmlNodeRecord*>> pending;
    for (size_t i = children_.size(); i > 0; --i) pending.emplace_back(children_[i - 1], root);
    while (!pending.empty()) {
        auto [from, into] = pending.back();
        pending.pop_back();
        XmlNodeRecord* copy = copyOne(from);
        if (!copy) continue;
        into->appendNew(player, copy);
        for (size_t i = from->children_.size(); i > 0; --i)
            pending.emplace_back(from->children_[i - 1], copy);
    }
    return root;
}

// ---- Names and values

StringRep16* XmlNodeRecord::textString(LegacyPlayer& player) {
    if (!text_) return player.emptyString();
    if (viewLength_ != 0) return newString(player, text_->chars() + viewOffset_, viewLength_);
    if (viewOffset_ != 0) return player.emptyString();
    return text_;
}

StringRep16* XmlNodeRecord::nodeName(LegacyPlayer& player) {
    return storage_ == kNameText ? textString(player) : nullptr;
}

StringRep16* XmlNodeRecord::nodeValue(LegacyPlayer& player) {
    if (storage_ == kEncodedValueText) {
        const char16_t* units = text_ ? text_->chars() + viewOffset_ : u"";
        std::u16string decoded;
        unescapeXmlUnits(player, units, text_ ? viewLength_ : 0, decoded);
        storeText(newString(player, decoded), 0, 0, kValueText);
    }
    return storage_ == kValueText ? textString(player) : nullptr;
}

void XmlNodeRecord::setName(LegacyPlayer&, StringRep16* name) {
    storeText(name, 0, 0, kNameText);
    forgetNameCaches();
}

void XmlNodeRecord::setValue(LegacyPlayer&, StringRep16* value) {
    storeText(value, 0, 0, kValueText);
    forgetNameCaches();
}

bool XmlNodeRecord::nameEquals(const char16_t* units, int32_t length) const {
    if (storage_ != kNameText || !text_) return false;
    const int32_t own = viewLength_ != 0 ? viewLength_ : (viewOffset_ != 0 ? 0 : text_->length());
    if (own != length) return false;
    const char16_t* mine = text_->chars() + (viewLength_ != 0 ? viewOffset_ : 0);
    return std::memcmp(mine, units, size_t(length) * sizeof(char16_t)) == 0;
}

StringRep16* XmlNodeRecord::prefix(LegacyPlayer& player) {
    if (prefix_) return prefix_;
    StringRep16* name = nodeName(player);
    if (!name) return nullptr;
    const char16_t* units = name->chars();
    int32_t colon = 0;
    while (colon < name->length() && units[colon] != ':') ++colon;
    storeField(prefix_, colon == name->length() ? player.emptyString() : newString(player, units, colon));
    return prefix_;
}

StringRep16* XmlNodeRecord::localName(LegacyPlayer& player) {
    if (localName_) return localName_;
    StringRep16* name = nodeName(player);
    if (!name) return nullptr;
    const char16_t* units = name->chars();
    int32_t colon = 0;
    while (colon < name->length() && units[colon] != ':') ++colon;
    storeField(localName_, colon == name->length()
                               ? name
                               : newString(player, units + colon + 1, name->length() - colon - 1));
    return localName_;
}

StringRep16* XmlNodeRecord::namespaceForPrefix(LegacyPlayer& player, StringRep16* wanted) {
    const int32_t wantedLength = wanted ? wanted->length() : 0;
    const char16_t* wantedUnits = wanted ? wanted->chars() : u"";
    for (XmlNodeRecord* node = this; node; node = node->parent_) {
        if (!node->attributes_) continue;
        VariableIterator variables(node->attributes_, true);
        while (ScriptVariable* slot = variables.next()) {
            const char16_t* prefix = nullptr;
            int32_t length = 0;
            if (!namespaceDeclaration(slot->name(), prefix, length)) continue;
            if (length == wantedLength &&
                std::memcmp(prefix, wantedUnits, size_t(length) * sizeof(char16_t)) == 0)
                return player.atomToStringRep(slot->value.unboxed());
        }
    }
    return nullptr;
}

StringRep16* XmlNodeRecord::prefixForNamespace(LegacyPlayer& player, StringRep16* uri) {
    for (XmlNodeRecord* node = this; node; node = node->parent_) {
        if (!node->attributes_) continue;
        VariableIterator variables(node->attributes_, true);
        while (ScriptVariable* slot = variables.next()) {
            const char16_t* prefix = nullptr;
            int32_t length = 0;
            if (!namespaceDeclaration(slot->name(), prefix, length)) continue;
            if (sameUnits(player.atomToStringRep(slot->value.unboxed()), uri))
                return newString(player, prefix, length);
        }
    }
    return nullptr;
}

StringRep16* XmlNodeRecord::namespaceURI(LegacyPlayer& player) {
    if (namespaceURI_) return namespaceURI_;
    StringRep16* own = prefix(player);
    if (!own) return nullptr;
    StringRep16* uri = namespaceForPrefix(player, own);
    storeField(namespaceURI_, uri ? uri : player.emptyString());
    return namespaceURI_;
}

// ---- Script faces

ScriptObject* XmlNodeRecord::scriptObject(LegacyPlayer& player) {
    if (scriptObject_) return scriptObject_;
    if ((type_ == kDeclarationNode || type_ == kDocTypeNode) &&
        player.rootContentVersion() != contentversion::kXmlDeclarationsPassedOver)
        return nullptr;
    ScriptObject* object = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!object) return nullptr;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    if (document_) {
        player.setClassPrototype(object, "XML", false);
        attachXmlDocument(object, static_cast<XmlDocumentRecord*>(this));
        installXmlDocumentProperties(player, object);
    } else {
        player.setClassPrototype(object, "XMLNode", false);
        attachXmlNode(object, this);
        installXmlNodeProperties(player, object);
    }
    return scriptObject_;
}

ScriptObject* XmlNodeRecord::attributesObject(LegacyPlayer& player) {
    if (!attributes_) {
        ScriptObject* object = player.createScriptObject(ScriptObject::kMinimumCapacity);
        if (!object) return nullptr;
        RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
        setAttributesObject(object);
    }
    return attributes_;
}

ScriptObject* XmlNodeRecord::childNodesArray(LegacyPlayer& player) {
    if (!childNodes_) {
        ScriptObject* array = player.createArray(ScriptObject::kMinimumCapacity);
        if (!array) return nullptr;
        RCScriptAtom held(ScriptAtom::fromObjectPointer(array));
        storeCounted(this, childNodes_, array);
        refreshChildNodes(player);
    }
    return childNodes_;
}

void XmlNodeRecord::refreshChildNodes(LegacyPlayer& player) {
    ScriptObject* array = childNodes_;
    if (!array) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(array));
    array->setArrayLength(0, false);
    for (XmlNodeRecord* child : children_) {
        ScriptObject* object = child->scriptObject(player);
        array->appendElement(object ? ScriptAtom::fromObjectPointer(object) : ScriptAtom::undefined());
    }
}

// ---- Printing

StringRep16* escapeXmlText(LegacyPlayer& player, StringRep16* text) {
    if (!text) return nullptr;
    const char16_t* units = text->chars();
    bool special = false;
    for (int32_t i = 0; i < text->length() && !special; ++i)
        special =
            units[i] == '"' || units[i] == '&' || units[i] == '\'' || units[i] == '<' || units[i] == '>';
    if (!special) return text;
    std::u16string out;
    out.reserve(size_t(text->length()) + 16);
    appendEscapedXMLText(out, units, text->length());
    return newString(player, out);
}

void XmlNodeRecord::printAttributes(LegacyPlayer& player, std::u16string& out) {
    if (!attributes_) return;
    VariableIterator variables(attributes_, true);
    while (ScriptVariable* slot = variables.next()) {
        StringRep16* name = slot->name();
        out += u' ';
        if (name) out.append(name->chars(), size_t(name->length()));
        out += u"=\"";
        StringRep16* value = player.atomToStringRep(slot->value.unboxed());
        if (value) appendEscapedXMLText(out, value->chars(), value->length());
        out += u'"';
    }
}

// Opens an element (its start tag, or all of it when it has no children)
// or prints a value; opened tells whether an end tag must follow.
void XmlNodeRecord::printOpenOrValue(LegacyPlayer& player, std::u16string& out, bool& opened) {
    opened = false;
    if (type_ != kElementNode) {
        if (StringRep16* value = nodeValue(player))
            appendEscapedXMLText(out, value->chars(), value->length());
        return;
    }
    StringRep16* name = nodeName(player);
    if (name) {
        out += u'<';
        out.append(name->chars(), size_t(name->length()));
    }
    printAttributes(player, out);
    if (!children_.empty()) {
        if (name) out += u'>';
        opened = name != nullptr;
    } else if (name) {
        out += u" />";
    }
}

void XmlNodeRecord::print(LegacyPlayer& player, std::u16string& out) {
    // Entries are nodes to print, or (tagged) nodes whose end tag is due.
    struct Entry {
        XmlNodeRecord* node;
        bool close;
    };
    std::vector<Entry> pending{{this, false}};
    while (!pending.empty()) {
        const Entry entry = pending.back();
        pending.pop_back();
        XmlNodeRecord* node = entry.node;
        if (entry.close) {
            StringRep16* name = node->nodeName(player);
            out += u"</";
            if (name) out.append(name->chars(), size_t(name->length()));
            out += u'>';
            continue;
        }
        bool opened = false;
        node->printOpenOrValue(player, out, opened);
        if (node->type_ != kElementNode) continue;
        if (opened) pending.push_back({node, true});
        for (size_t i = node->children_.size(); i > 0; --i)
            pending.push_back({node->children_[i - 1], false});
    }
}

// ---- Entities

void unescapeXmlUnits(LegacyPlayer& player, const char16_t* units, int32_t length, std::u16string& out) {
    out.reserve(out.size() + size_t(length));
    const bool codePage =
        player.rootContentVersion() >= contentversion::kUnicodeText && player.codePageFlag();
    // The next ';' at or after a position: found once and reused, so the
    // whole scan stays linear however many '&' precede one ';'.
    int32_t semicolon = -1;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = units[i];
        if (c != '&') {
            out += c;
            continue;
        }
        if (semicolon <= i) {
            semicolon = i + 1;
            while (semicolon < length && units[semicolon] != ';') ++semicolon;
        }
        if (semicolon >= length) {
            out += c;
            continue;
        }
        const char16_t* body = units + i + 1;
        const int32_t bodyLength = semicolon - i - 1;
        int32_t replacement = xmlEntityExact(kXmlStandardEntities, body, size_t(bodyLength));
        bool numeric = false;
        if (replacement < 0 && bodyLength >= 2 && body[0] == '#') {
            const bool hex = body[1] == 'x';
            // "#x" wants at least one digit: a body of two units is none.
            if (!hex || bodyLength > 2) {
                uint32_t value = 0;
                bool digits = true;
                for (int32_t k = hex ? 2 : 1; k < bodyLength && digits; ++k) {
                    const char16_t d = body[k];
                    int32_t digit = -1;
                    if (d >= '0' && d <= '9')
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    if (digit < 0 || (hex && digit >= 16)) {
                        digits = false;
                        break;
                    }
                    value = ((hex ? value * 16 : value * 10) + uint32_t(digit)) & 0x7FFFFFFF;
                }
                if (digits) {
                    replacement = int32_t(value);
                    numeric = true;
                }
            }
        }
        if (replacement < 0) {
            out += c;
            continue;
        }
        if (numeric && codePage) {
            // One byte below 256, else two (high byte first), in the
            // platform code page.
            char raw[3] = {};
            if (replacement >= 256) {
                raw[0] = char((replacement >> 8) & 0xFF);
                raw[1] = char(replacement & 0xFF);
            } else {
                raw[0] = char(replacement);
            }
            if (char* utf8 = convertToUtf8(raw, kEncodingNativeCodePage, 1)) {
                char16_t decoded[8];
                const int count = utf8ToUtf16(utf8, int(std::strlen(utf8)), decoded, 8);
                if (count > 0) out.append(decoded, size_t(count));
                HXgc::systemFree(utf8);
            }
        } else {
            out += char16_t(replacement & 0xFFFF);
        }
        i = semicolon;
    }
}

StringRep16* unescapeXmlText(LegacyPlayer& player, StringRep16* text) {
    if (!text) return nullptr;
    std::u16string out;
    unescapeXmlUnits(player, text->chars(), text->length(), out);
    return newString(player, out);
}

// ---- Documents

XmlDocumentRecord* XmlDocumentRecord::create(LegacyPlayer& player, StringRep16* text, ScriptObject* object) {
    void* memory = allocate(player.collector(), sizeof(XmlDocumentRecord));
    if (!memory) return nullptr;
    auto* document = new (memory) XmlDocumentRecord();
    if (object) document->setScriptObject(object);
    if (text && !text->isEmpty()) document->parse(player, text);
    return document;
}

bool XmlDocumentRecord::gcTrace(HXgc::GC* gc, size_t cursor) {
    XmlNodeRecord::gcTrace(gc, cursor);
    gc->tracePointer(contentType_);
    gc->tracePointer(xmlDecl_);
    gc->tracePointer(docTypeDecl_);
    return false;
}

void XmlDocumentRecord::setLoaded(bool on) {
    if (!loaded_) loaded_ = std::make_unique<uint8_t>(0);
    *loaded_ = on ? 1 : 0;
}

void XmlDocumentRecord::setContentType(StringRep16* text) {
    storeField(contentType_, text);
    contentTypeUnset_ = false;
}

bool XmlDocumentRecord::ignoreWhite(LegacyPlayer& player) {
    if (ignoreWhite_ != 2) return ignoreWhite_ == 0;
    if (ScriptObject* object = scriptObject_)
        if (ScriptObject* prototype = object->getProtoObject())
            if (ScriptVariable* slot = prototype->findVariableNamed("ignoreWhite");
                slot && !slot->value.unboxed().isUndefined())
                return player.atomToBoolean(slot->value.unboxed());
    return false;
}

StringRep16* XmlDocumentRecord::contentType(LegacyPlayer& player) {
    if (!contentTypeUnset_ && contentType_) return contentType_;
    if (player.rootContentVersion() >= contentversion::kXmlContentType)
        if (ScriptObject* object = scriptObject_)
            if (ScriptObject* prototype = object->getProtoObject())
                if (ScriptVariable* slot = prototype->findVariableNamed("contentType");
                    slot && !slot->value.unboxed().isUndefined())
                    return player.atomToStringRep(slot->value.unboxed());
    const ScriptAtom text =
        ScriptAtom::fromCString("application/x-www-form-urlencoded", &player, player.rootContentVersion());
    return text.asString();
}

void XmlDocumentRecord::parse(LegacyPlayer& player, StringRep16* source) {
    detachFromParent(player);
    removeAllChildren(player);
    setAttributesObject(nullptr);
    xmlDecl_ = docTypeDecl_ = nullptr;
    type_ = kElementNode;
    storeText(source, 0, 0, kNoText);
    forgetNameCaches();
    status_ = 0;
    if (!source) return;
    const ScriptAtom idMapName = player.nameToAtom("idMap");
    const int32_t version = player.rootContentVersion();
    const char16_t* units = source->chars();
    const int32_t sourceLength = source->length();
    static constexpr char16_t kId[] = u"id";

    XmlTokenizer16 tokenizer(units, version, player.codePageFlag() ? 1 : 0, ignoreWhite(player) ? 1 : 0);
    XmlToken16 token;
    XmlNodeRecord* p = this;
    std::vector<XmlAttribute16*> attributes;
    for (;;) {
        const int result = tokenizer.nextToken(&token);
        if (result != 0) {
            status_ = result == kXmlEnd ? 0 : result;
            break;
        }
        if (token.offset < 0 || token.length < 0 || token.offset + token.length > sourceLength) {
            status_ = kXmlBadTag;
            break;
        }
        const char16_t* text = units + token.offset;
        if (token.type == kXmlElement && token.isEndTag) {
            const char16_t* name = text + 1;
            const int32_t nameLength = token.length - 1;
            if (p->nameEquals(name, nameLength)) {
                p = p->parent_;
                continue;
            }
            status_ = kUnmatchedEndTag;
            if (p->parent_ && p->parent_->nameEquals(name, nameLength)) status_ = kMissingEndTag;
            break;
        }
        if (token.type == kXmlElement) {
            XmlNodeRecord* node = XmlNodeRecord::create(player, kElementNode, nullptr);
            if (!node) continue;
            node->storeText(source, token.offset, token.length, kNameText);
            if (token.attributes) {
                // The tokenizer lists the last attribute first; the
                // variables are made in document order.
                attributes.clear();
                for (XmlAttribute16* a = token.attributes; a; a = a->next) attributes.push_back(a);
                if (ScriptObject* object = node->attributesObject(player))
                    for (size_t i = attributes.size(); i > 0; --i) {
                        const XmlAttribute16* a = attributes[i - 1];
                        const ScriptAtom name = player.internName16(
                            a->name, int32_t(std::char_traits<char16_t>::length(a->name)));
                        StringRep16* value = newString(player, a->value,
                                                       int32_t(std::char_traits<char16_t>::length(a->value)));
                        object->setVariable(name, ScriptAtom::fromStringRep(value), 0);
                    }
            }
            p->appendNew(player, node);
            if (!token.emptyElement) p = node;
            const char16_t* id = token.getAttribute(kId);
            if (id && *id) {
                ScriptObject* documentObject = scriptObject(player);
                ScriptObject* nodeObject = node->scriptObject(player);
                if (documentObject && nodeObject) {
                    const ScriptAtom key =
                        player.internName16(id, int32_t(std::char_traits<char16_t>::length(id)));
                    ScriptObject* holder = documentObject;
                    if (version >= contentversion::kXmlIdMap) {
                        ScriptVariable* slot = documentObject->findVariableInterned(idMapName);
                        holder = slot ? slot->value.unboxed().asObject() : nullptr;
                        if (!holder) {
                            holder = player.createScriptObject(ScriptObject::kMinimumCapacity);
                            if (holder)
                                documentObject->setVariable(idMapName, ScriptAtom::fromObjectPointer(holder),
                                                            0);
                        }
                    }
                    if (holder) holder->setVariable(key, ScriptAtom::fromObjectPointer(nodeObject), 0);
                }
            }
            continue;
        }
        if (token.type == kXmlDeclaration || token.type == kXmlDocType) {
            StringRep16* declaration = newString(player, text, token.length);
            if (token.type == kXmlDeclaration)
                storeField(xmlDecl_, xmlDecl_ ? StringRep16::concat(player.collector(), xmlDecl_, declaration)
                                              : declaration);
            else
                storeField(docTypeDecl_, declaration);
            if (version == contentversion::kXmlDeclarationsPassedOver)
                if (XmlNodeRecord* node = XmlNodeRecord::create(player, int32_t(token.type), nullptr)) {
                    node->storeText(source, token.offset, token.length, kValueText);
                    p->appendNew(player, node);
                }
            continue;
        }
        // Character data and CDATA sections.
        if (XmlNodeRecord* node = XmlNodeRecord::create(player, kTextNode, nullptr)) {
            const bool encoded = token.hasEntity && token.type != kXmlCData;
            // An empty view keeps a non-zero offset, which reads as the
            // empty text.
            node->storeText(source, token.length == 0 && token.offset == 0 ? 1 : token.offset, token.length,
                            encoded ? kEncodedValueText : kValueText);
            p->appendNew(player, node);
        }
    }
    if (status_ == 0 && p != this) status_ = kMissingEndTag;
    // Only the document can have had a childNodes array.
    refreshChildNodes(player);
}

void XmlDocumentRecord::printDocument(LegacyPlayer& player, std::u16string& out) {
    if (xmlDecl_ && !xmlDecl_->isEmpty()) out.append(xmlDecl_->chars(), size_t(xmlDecl_->length()));
    if (docTypeDecl_ && !docTypeDecl_->isEmpty())
        out.append(docTypeDecl_->chars(), size_t(docTypeDecl_->length()));
    print(player, out);
}

} // namespace player
