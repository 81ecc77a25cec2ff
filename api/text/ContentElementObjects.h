// The native halves of the text engine's content elements: the tree of
// text, graphic and group elements a text block lays out. Each element
// answers how many characters it covers and where it starts in its block;
// a group keeps its children in a vector of ContentElement and carries out
// the group operations with their checks.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class DisplayObject;
class ElementFormatObject;
class GroupElementObject;
class ObjectVectorObject;
class String;
class TextBlockObject;

class ContentElementObject : public ScriptObject {
public:
    // Quarter turns counter-clockwise.
    enum Rotation : int32_t { kRotate0 = 0, kRotate270 = 1, kRotate180 = 2, kRotate90 = 3 };
    // The character a graphic element stands for in its block's text.
    static constexpr char16_t kGraphicCharacter = 0xFDEF;

    using ScriptObject::ScriptObject;
    ~ContentElementObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The tree operations each kind answers in its own way.
    virtual void setTextBlock(ScriptObject* block) { textBlock_ = block; }
    virtual int32_t rawTextLength() { return 0; }
    virtual String* rawTextOf() { return nullptr; }
    virtual String* textOf() { return nullptr; }

    // ---- Natives
    TextBlockObject* get_textBlock();
    int32_t get_textBlockBeginIndex();
    GroupElementObject* get_groupElement() { return groupElement_; }
    String* get_rawText() { return rawTextOf(); }
    String* get_text() { return textOf(); }
    ElementFormatObject* get_elementFormat() { return elementFormat_; }
    void set_elementFormat(ElementFormatObject* value);
    ScriptObject* get_eventMirror() { return eventMirror_; }
    void set_eventMirror(ScriptObject* value) { eventMirror_ = value; }
    String* get_textRotation();
    void set_textRotation(String* value);
    Atom get_userData() { return userData_.get(); }
    void set_userData(Atom value) { userData_ = value; }

    ScriptObject* textBlock() const { return textBlock_; }
    GroupElementObject* groupElement() const { return groupElement_; }
    void setGroupElement(GroupElementObject* group) { groupElement_ = group; }
    int32_t textRotation() const { return textRotation_; }
    // The block's lines over n characters from begin become invalid for a
    // content change (nothing when n is 0 or without a block).
    void invalidateBlock(int32_t begin, int32_t n);
    // The block's lines from the one holding begin on become invalid.
    void invalidateBlockFrom(int32_t begin);

private:
    HXgc::GCRCMember<ScriptObject> textBlock_;
    HXgc::GCRCMember<ElementFormatObject> elementFormat_;
    HXgc::GCRCMember<ScriptObject> eventMirror_;
    HXgc::GCRCMember<GroupElementObject> groupElement_;
    int32_t textRotation_ = kRotate0;
    HXgc::GCAtomSlot userData_;
};

class ContentElementClass : public ClassClosure {
public:
    explicit ContentElementClass(VTable* cvtable) : ClassClosure(cvtable, ContentElementObject::createFor) {}
};

class TextElementObject : public ContentElementObject {
public:
    using ContentElementObject::ContentElementObject;
    ~TextElementObject() override { text_.clear(); }
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    int32_t rawTextLength() override;
    String* rawTextOf() override { return text_; }
    String* textOf() override { return text_; }

    void set_text(String* value);
    void replaceText(int32_t beginIndex, int32_t endIndex, String* newText) {
        replaceTextOf(beginIndex, endIndex, newText, true);
    }
    void replaceTextOf(int32_t beginIndex, int32_t endIndex, String* newText, bool invalidate);

private:
    HXgc::GCRCMember<String> text_;
};

class TextElementClass : public ClassClosure {
public:
    explicit TextElementClass(VTable* cvtable) : ClassClosure(cvtable, TextElementObject::createFor) {}
};

class GraphicElementObject : public ContentElementObject {
public:
    using ContentElementObject::ContentElementObject;
    ~GraphicElementObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    int32_t rawTextLength() override { return 1; }
    String* rawTextOf() override;
    String* textOf() override;

    DisplayObject* get_graphic() { return graphic_; }
    void set_graphic(DisplayObject* value);
    double get_elementHeight() { return elementHeight; }
    void set_elementHeight(double value) {
        elementHeight = value;
        invalidateBlock(get_textBlockBeginIndex(), 1);
    }
    double get_elementWidth() { return elementWidth; }
    void set_elementWidth(double value) {
        elementWidth = value;
        invalidateBlock(get_textBlockBeginIndex(), 1);
    }

    // The sprite the graphic is shown in: made with the element's first
    // use of it and never replaced.
    ScriptObject* graphicContainer();

    double elementHeight = 0;
    double elementWidth = 0;

private:
    HXgc::GCRCMember<DisplayObject> graphic_;
    HXgc::GCRCMember<ScriptObject> container_;
};

class GraphicElementClass : public ClassClosure {
public:
    explicit GraphicElementClass(VTable* cvtable) : ClassClosure(cvtable, GraphicElementObject::createFor) {}
};

class GroupElementObject : public ContentElementObject {
public:
    using ContentElementObject::ContentElementObject;
    ~GroupElementObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void setTextBlock(ScriptObject* block) override;
    int32_t rawTextLength() override;
    String* rawTextOf() override;
    String* textOf() override;

    // ---- Natives (a vector travels as its object pointer, 0 for null)
    int32_t get_elementCount() { return count(); }
    ContentElementObject* getElementAt(int32_t index);
    ContentElementObject* getElementAtCharIndex(int32_t charIndex);
    void setElements(Atom value);
    GroupElementObject* groupElements(int32_t beginIndex, int32_t endIndex);
    void ungroupElements(int32_t groupIndex);
    TextElementObject* mergeTextElements(int32_t beginIndex, int32_t endIndex);
    TextElementObject* splitTextElement(int32_t elementIndex, int32_t splitIndex);
    Atom replaceElements(int32_t beginIndex, int32_t endIndex, Atom newElements);

    int32_t count();
    ContentElementObject* at(int32_t index);
    // The characters before child in this group (all of them when it is
    // not a child).
    int32_t offsetOf(ContentElementObject* child);
    // True when this group or one of its ancestors is rotated.
    bool rotatedFromHere();

private:
    bool hasElements() const { return elements_ != nullptr; }
    // The entries of a vector argument; false (nothing read) for null.
    bool entriesOf(Atom value, std::vector<ContentElementObject*>& out);
    // The checks of a new element list, raising 2004 when it fails.
    void validate(const std::vector<ContentElementObject*>& list);
    // Replaces the group's vector by one of these entries.
    void store(const std::vector<ContentElementObject*>& list);
    std::vector<ContentElementObject*> entries();
    ObjectVectorObject* newElementVector(const std::vector<ContentElementObject*>& list);
    ObjectVectorObject* replaceRange(int32_t beginIndex, int32_t endIndex,
                                     const std::vector<ContentElementObject*>* list, bool listGiven,
                                     bool detach);

    HXgc::GCRCMember<ObjectVectorObject> elements_;
};

class GroupElementClass : public ClassClosure {
public:
    explicit GroupElementClass(VTable* cvtable) : ClassClosure(cvtable, GroupElementObject::createFor) {}
};

} // namespace qvmplus
