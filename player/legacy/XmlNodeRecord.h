// The native tree behind the legacy XML and XMLNode classes: node records
// on the player's collector with their lazily made script objects, the
// document record with its parser (over XmlTokenizer16), the printer, the
// entity escapes and the namespace lookups.
//
// Texts made by the parser are views into the document's source string
// (offset and length) until a node is renamed or its value is decoded. A
// node keeps a counted reference to its script object, attributes object
// and childNodes array; the script object traces the node as its native
// data. Every walk over a tree (parsing, printing, cloning) uses an
// explicit stack, so trees of any depth need no native stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GC;
}

namespace player {

class LegacyPlayer;
class ScriptObject;
class StringRep16;
class XmlDocumentRecord;

// The kind bytes of the script faces.
constexpr uint8_t kXmlDocumentKind = 10;
constexpr uint8_t kXmlNodeKind = 11;

class XmlNodeRecord : public HXgc::GCFinalizedObject {
public:
    enum StorageKind : uint8_t {
        kNoText = 0,
        kNameText = 1,
        kValueText = 2,
        kEncodedValueText = 3, // a value whose entities are decoded on first read
    };
    enum NodeType : uint8_t {
        kElementNode = 1,
        kTextNode = 3,
        kDeclarationNode = 4,
        kDocTypeNode = 5,
    };

    // A node of the type: an element takes the text as its name, any other
    // type as its value. Null when it cannot be allocated.
    static XmlNodeRecord* create(LegacyPlayer& player, int32_t type, StringRep16* text);
    ~XmlNodeRecord() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Tree changes (each rebuilds this node's childNodes array when it
    // exists)

    // Nothing for the node itself, an ancestor of it, or a child it already
    // has; otherwise the child leaves its old parent and is added last.
    void appendChild(LegacyPlayer& player, XmlNodeRecord* child);
    // Before null: appendChild. Otherwise only when before's parent is this
    // node and the child is not already one of its children.
    void insertBefore(LegacyPlayer& player, XmlNodeRecord* child, XmlNodeRecord* before);
    void removeChild(LegacyPlayer& player, XmlNodeRecord* child);
    void removeAllChildren(LegacyPlayer& player);
    // Links the child at index to its neighbours (declarations passed over
    // for content of version 5).
    void linkSiblings(LegacyPlayer& player, size_t index);
    // A copy of the node (viewed texts shared, attributes copied); with
    // deep, of its whole subtree.
    XmlNodeRecord* clone(LegacyPlayer& player, bool deep);
    // The node's attributes become a copy of the object's variables; an
    // object without variables leaves it without attributes.
    void copyAttributes(LegacyPlayer& player, ScriptObject* object);

    // ---- Names and values

    // The name for storage kind 1; null otherwise.
    StringRep16* nodeName(LegacyPlayer& player);
    // The value for storage kinds 2 and 3 (kind 3 decoded on first read);
    // null otherwise.
    StringRep16* nodeValue(LegacyPlayer& player);
    void setName(LegacyPlayer& player, StringRep16* name);
    void setValue(LegacyPlayer& player, StringRep16* value);
    // Whether the node's whole name is the given units.
    bool nameEquals(const char16_t* units, int32_t length) const;
    // The name up to its first ':' ("" without one) and the name after it
    // (the whole name without one); null for a node without a name.
    StringRep16* prefix(LegacyPlayer& player);
    StringRep16* localName(LegacyPlayer& player);
    // The namespace an ancestor-or-self declares for the prefix ("" the
    // default namespace), or null.
    StringRep16* namespaceForPrefix(LegacyPlayer& player, StringRep16* prefix);
    // The prefix of the first declaration of the uri, or null.
    StringRep16* prefixForNamespace(LegacyPlayer& player, StringRep16* uri);
    // The namespace of the node's own prefix, cached ("" when none is
    // declared); null for a node without a name.
    StringRep16* namespaceURI(LegacyPlayer& player);

    // ---- Script faces

    // The node's script object, made on first use (declarations get none
    // unless the root content is of version 5); null when none.
    ScriptObject* scriptObject(LegacyPlayer& player);
    // Makes object the node's script object (counted).
    void setScriptObject(ScriptObject* object);
    ScriptObject* attributesObject(LegacyPlayer& player);
    ScriptObject* existingAttributes() const { return attributes_; }
    ScriptObject* childNodesArray(LegacyPlayer& player);
    void refreshChildNodes(LegacyPlayer& player);

    // ---- Printing

    // Appends the node's text (elements with their attributes and
    // children) to out.
    void print(LegacyPlayer& player, std::u16string& out);

    // ---- Fields

    int32_t nodeType() const { return type_; }
    XmlNodeRecord* parent() const { return parent_; }
    XmlNodeRecord* firstChild() const { return firstChild_; }
    XmlNodeRecord* nextSibling() const { return next_; }
    XmlNodeRecord* previousSibling() const { return previous_; }
    // The last child by the sibling links.
    XmlNodeRecord* lastChild() const;
    const std::vector<XmlNodeRecord*>& children() const { return children_; }
    bool isDocument() const { return document_; }
    bool hasText() const { return storage_ != kNoText; }

protected:
    XmlNodeRecord(int32_t type, bool document);
    static void* allocate(HXgc::GC* gc, size_t size);
    // Stores a traced pointer field, with the barrier of incremental marking.
    template <class T>
    void storeField(T*& field, T* value);
    void storeText(StringRep16* text, int32_t offset, int32_t length, uint8_t storage);
    void forgetNameCaches();
    // The node's text (a view made a string); null without text.
    StringRep16* textString(LegacyPlayer& player);
    // appendChild for a child known to be no ancestor and parentless.
    void appendNew(LegacyPlayer& player, XmlNodeRecord* child);
    void detachFromParent(LegacyPlayer& player);
    bool isAncestorOrSelf(const XmlNodeRecord* node) const;
    bool passedOver(LegacyPlayer& player) const;
    void setAttributesObject(ScriptObject* object);
    void printAttributes(LegacyPlayer& player, std::u16string& out);
    void printOpenOrValue(LegacyPlayer& player, std::u16string& out, bool& opened);

    friend class XmlDocumentRecord;

    XmlNodeRecord* next_ = nullptr;
    XmlNodeRecord* previous_ = nullptr;
    XmlNodeRecord* parent_ = nullptr;
    XmlNodeRecord* firstChild_ = nullptr;
    ScriptObject* attributes_ = nullptr; // counted
    StringRep16* text_ = nullptr;
    int32_t viewOffset_ = 0;
    int32_t viewLength_ = 0;
    uint8_t storage_ = kNoText;
    uint8_t type_ = kElementNode;
    bool document_ = false;
    StringRep16* prefix_ = nullptr;
    StringRep16* localName_ = nullptr;
    StringRep16* namespaceURI_ = nullptr;
    ScriptObject* childNodes_ = nullptr;   // counted
    ScriptObject* scriptObject_ = nullptr; // counted
    std::vector<XmlNodeRecord*> children_;
};

class XmlDocumentRecord : public XmlNodeRecord {
public:
    // Parse statuses of the tree builder (the tokenizer gives -2 to -8).
    static constexpr int32_t kMissingEndTag = -9;
    static constexpr int32_t kUnmatchedEndTag = -10;

    // A document over the text (parsed at once when not empty) whose script
    // object is object (may be null). Null when it cannot be allocated.
    static XmlDocumentRecord* create(LegacyPlayer& player, StringRep16* text, ScriptObject* object);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Replaces the document's content with the tree of the text and sets
    // the status.
    void parse(LegacyPlayer& player, StringRep16* text);
    // The declaration, the document type and the tree.
    void printDocument(LegacyPlayer& player, std::u16string& out);

    // The stored value, else the prototype's "ignoreWhite", else false.
    bool ignoreWhite(LegacyPlayer& player);
    void setIgnoreWhite(bool on) { ignoreWhite_ = on ? 0 : 1; }
    // The stored value, else the prototype's (version 6 and up), else
    // "application/x-www-form-urlencoded".
    StringRep16* contentType(LegacyPlayer& player);
    void setContentType(StringRep16* text);
    StringRep16* xmlDecl() const { return xmlDecl_; }
    StringRep16* docTypeDecl() const { return docTypeDecl_; }
    void setXmlDecl(StringRep16* text) { storeField(xmlDecl_, text); }
    void setDocTypeDecl(StringRep16* text) { storeField(docTypeDecl_, text); }
    // -1 while never set, else 0 or 1.
    int32_t loaded() const { return loaded_ ? int32_t(*loaded_) : -1; }
    void setLoaded(bool on);
    int32_t status() const { return status_; }
    void setStatus(int32_t status) { status_ = status; }

private:
    XmlDocumentRecord() : XmlNodeRecord(kElementNode, true) {}

    int32_t ignoreWhite_ = 2; // 2 unset, 0 true, 1 false
    bool contentTypeUnset_ = true;
    StringRep16* contentType_ = nullptr;
    StringRep16* xmlDecl_ = nullptr;
    StringRep16* docTypeDecl_ = nullptr;
    std::unique_ptr<uint8_t> loaded_;
    int32_t status_ = 0;
};

// The record behind an XML or XMLNode object (an XML object's is its
// document record), or null.
XmlNodeRecord* xmlNodeOf(ScriptAtom value);
XmlDocumentRecord* xmlDocumentOf(ScriptAtom value);
// Makes object the script face of the record: kind 11 (10 for a document),
// the record as its traced native data and the record's script object.
void attachXmlNode(ScriptObject* object, XmlNodeRecord* node);
void attachXmlDocument(ScriptObject* object, XmlDocumentRecord* document);
// The native properties on the object's prototype (once per prototype).
void installXmlNodeProperties(LegacyPlayer& player, ScriptObject* object);
void installXmlDocumentProperties(LegacyPlayer& player, ScriptObject* object);
// A new XML object of the global "XML" with the tree of source (nothing
// parsed for null or empty text), stored counted into slot; undefined when
// it cannot be allocated.
void makeXmlDocumentObject(ScriptAtom* slot, LegacyPlayer& player, StringRep16* source);

// The text with each of " & ' < > replaced by its entity; the string itself
// when it holds none of them.
StringRep16* escapeXmlText(LegacyPlayer& player, StringRep16* text);
// The text with its character and entity references decoded (linear in the
// length of the text, whatever it holds).
StringRep16* unescapeXmlText(LegacyPlayer& player, StringRep16* text);
void unescapeXmlUnits(LegacyPlayer& player, const char16_t* units, int32_t length, std::u16string& out);

// The handlers of the XML classes and their properties.
struct LegacyNativeCall;
void legacyXmlHandler(LegacyPlayer& player, LegacyNativeCall& call);
void xmlNodePropertyHandler(LegacyPlayer& player, LegacyNativeCall& call);
void xmlDocumentPropertyHandler(LegacyPlayer& player, LegacyNativeCall& call);

} // namespace player
