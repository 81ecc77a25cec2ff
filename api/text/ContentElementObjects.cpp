#include "api/text/ContentElementObjects.h"

#include <algorithm>

#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/text/TextBlockObjects.h"
#include "api/text/TextEngineFormats.h"
#include "player/core/PlayerQvmCore.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::PlayerQvmCore* playerCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

ContentElementObject* elementOfAtom(Atom a) {
    if (atomKind(a) != kObjectType || atomIsNull(a)) return nullptr;
    return dynamic_cast<ContentElementObject*>(QvmCore::atomToScriptObject(a));
}

// True when some text element at or below element is rotated.
bool rotatedTextBelow(ContentElementObject* element) {
    if (!element) return false;
    if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
        for (int32_t i = 0, n = group->count(); i < n; ++i)
            if (rotatedTextBelow(group->at(i))) return true;
        return false;
    }
    return dynamic_cast<TextElementObject*>(element) &&
           element->textRotation() != ContentElementObject::kRotate0;
}

String* concatenated(QvmCore* core, String* left, String* right) {
    if (!right || right->length() == 0) return left;
    return String::concatenate(left, right);
}

} // namespace

// ---- ContentElement

ContentElementObject::~ContentElementObject() {
    userData_ = 0;
    groupElement_.clear();
    eventMirror_.clear();
    elementFormat_.clear();
    textBlock_.clear();
}

ScriptObject* ContentElementObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ContentElementObject)))
        ContentElementObject(cls->ivtable(), cls->prototype());
}

bool ContentElementObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        textBlock_.trace(gc);
        elementFormat_.trace(gc);
        eventMirror_.trace(gc);
        groupElement_.trace(gc);
        userData_.trace(gc);
    }
    return more;
}

int32_t ContentElementObject::get_textBlockBeginIndex() {
    GroupElementObject* group = groupElement_;
    if (!group) return textBlock_ ? 0 : -1;
    const int32_t begin = group->get_textBlockBeginIndex();
    return begin < 0 ? begin : begin + group->offsetOf(this);
}

TextBlockObject* ContentElementObject::get_textBlock() {
    return static_cast<TextBlockObject*>(static_cast<ScriptObject*>(textBlock_));
}

void ContentElementObject::invalidateBlock(int32_t begin, int32_t n) {
    if (TextBlockObject* block = get_textBlock(); block && n != 0) block->invalidateRange(begin, n, true);
}

void ContentElementObject::invalidateBlockFrom(int32_t begin) {
    if (TextBlockObject* block = get_textBlock()) block->invalidateFrom(begin);
}

void ContentElementObject::set_elementFormat(ElementFormatObject* value) {
    invalidateBlock(get_textBlockBeginIndex(), rawTextLength());
    elementFormat_ = value;
    if (value && !value->locked) value->set_locked(true);
}

String* ContentElementObject::get_textRotation() {
    switch (textRotation_) {
    case kRotate0:
        return core()->internStaticLatin1("rotate0");
    case kRotate270:
        return core()->internStaticLatin1("rotate270");
    case kRotate180:
        return core()->internStaticLatin1("rotate180");
    case kRotate90:
        return core()->internStaticLatin1("rotate90");
    default:
        return nullptr;
    }
}

void ContentElementObject::set_textRotation(String* value) {
    Toplevel* t = toplevel();
    if (!value) t->raiseNullArgumentError("textRotation");
    // A rotated group fixes the rotation of everything below it, and a group
    // cannot turn while text below it is turned.
    if (groupElement_ && groupElement_->rotatedFromHere()) t->raiseArgumentError(kInvalidParameterError);
    if (auto* group = dynamic_cast<GroupElementObject*>(this))
        for (int32_t i = 0, n = group->count(); i < n; ++i)
            if (rotatedTextBelow(group->at(i))) t->raiseArgumentError(kInvalidParameterError);
    static const struct {
        const char* name;
        int32_t code;
    } kNames[] = {
        {"rotate0", kRotate0}, {"rotate90", kRotate90}, {"rotate180", kRotate180}, {"rotate270", kRotate270}};
    for (const auto& n : kNames)
        if (value->matchesLatin1(n.name, -1)) {
            textRotation_ = n.code;
            invalidateBlock(get_textBlockBeginIndex(), rawTextLength());
            return;
        }
    t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "textRotation");
}

// ---- TextElement

ScriptObject* TextElementObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TextElementObject)))
        TextElementObject(cls->ivtable(), cls->prototype());
}

bool TextElementObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContentElementObject::gcTrace(gc, cursor);
    if (cursor == 0) text_.trace(gc);
    return more;
}

int32_t TextElementObject::rawTextLength() {
    String* text = text_;
    return text ? text->length() : 0;
}

void TextElementObject::set_text(String* value) {
    text_ = value;
    invalidateBlockFrom(get_textBlockBeginIndex());
}

void TextElementObject::replaceTextOf(int32_t beginIndex, int32_t endIndex, String* newText,
                                      bool invalidate) {
    String* text = text_;
    if (!text) {
        if (beginIndex != 0 || endIndex != 0) toplevel()->raiseRangeError(kIndexOutOfBoundsError);
        text_ = newText;
        if (invalidate) invalidateBlockFrom(get_textBlockBeginIndex());
        return;
    }
    if (beginIndex == endIndex && (!newText || newText->length() == 0)) return;
    const int32_t length = text->length();
    // An end below the begin would copy the characters between them twice:
    // it is out of bounds as any index outside the text.
    if (beginIndex < 0 || beginIndex > length || endIndex < 0 || endIndex > length || endIndex < beginIndex)
        toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    String* result = text->substringInt(0, beginIndex);
    if (newText) result = String::concatenate(result, newText);
    result = String::concatenate(result, text->substringInt(endIndex, length));
    text_ = result;
    if (invalidate) invalidateBlockFrom(get_textBlockBeginIndex() + beginIndex);
}

// ---- GraphicElement

GraphicElementObject::~GraphicElementObject() {
    container_.clear();
    graphic_.clear();
}

ScriptObject* GraphicElementObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(GraphicElementObject)))
        GraphicElementObject(cls->ivtable(), cls->prototype());
}

bool GraphicElementObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContentElementObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        graphic_.trace(gc);
        container_.trace(gc);
    }
    return more;
}

String* GraphicElementObject::rawTextOf() {
    const char16_t c = kGraphicCharacter;
    return core()->internFromUTF16(&c, 1);
}

String* GraphicElementObject::textOf() {
    return core()->internStaticLatin1("");
}

ScriptObject* GraphicElementObject::graphicContainer() {
    if (container_) return container_;
    player::PlayerQvmCore* c = playerCoreOf(this);
    ClassClosure* sprite = c ? c->playerClass(toplevel(), "vantel.display:Sprite") : nullptr;
    if (!sprite) return nullptr;
    Atom argv[1] = {nullObjectAtom};
    container_ = QvmCore::atomToScriptObject(sprite->construct(0, argv));
    return container_;
}

void GraphicElementObject::set_graphic(DisplayObject* value) {
    auto* container = dynamic_cast<ContainerObject*>(graphicContainer());
    DisplayObject* old = graphic_;
    if (old && container && container->get_numChildren() > 0 && old->get_parent() == container)
        container->removeChild(old);
    graphic_ = value;
    if (value && container) container->addChild(value);
}

// ---- GroupElement

GroupElementObject::~GroupElementObject() {
    elements_.clear();
}

ScriptObject* GroupElementObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(GroupElementObject)))
        GroupElementObject(cls->ivtable(), cls->prototype());
}

bool GroupElementObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContentElementObject::gcTrace(gc, cursor);
    if (cursor == 0) elements_.trace(gc);
    return more;
}

int32_t GroupElementObject::count() {
    ObjectVectorObject* v = elements_;
    return v ? int32_t(v->getVectorLength()) : 0;
}

ContentElementObject* GroupElementObject::at(int32_t index) {
    ObjectVectorObject* v = elements_;
    if (!v || index < 0 || index >= int32_t(v->getVectorLength())) return nullptr;
    return elementOfAtom(v->getUnchecked(uint32_t(index)));
}

std::vector<ContentElementObject*> GroupElementObject::entries() {
    std::vector<ContentElementObject*> out;
    for (int32_t i = 0, n = count(); i < n; ++i) out.push_back(at(i));
    return out;
}

void GroupElementObject::setTextBlock(ScriptObject* block) {
    ContentElementObject::setTextBlock(block);
    for (ContentElementObject* e : entries())
        if (e) e->setTextBlock(block);
}

int32_t GroupElementObject::rawTextLength() {
    int32_t sum = 0;
    for (ContentElementObject* e : entries())
        if (e) sum += e->rawTextLength();
    return sum;
}

String* GroupElementObject::rawTextOf() {
    String* out = core()->internStaticLatin1("");
    for (ContentElementObject* e : entries())
        if (e) out = concatenated(core(), out, e->rawTextOf());
    return out;
}

String* GroupElementObject::textOf() {
    String* out = core()->internStaticLatin1("");
    for (ContentElementObject* e : entries())
        if (e) out = concatenated(core(), out, e->textOf());
    return out;
}

int32_t GroupElementObject::offsetOf(ContentElementObject* child) {
    int32_t sum = 0;
    for (ContentElementObject* e : entries()) {
        if (e == child) return sum;
        if (e) sum += e->rawTextLength();
    }
    return sum;
}

bool GroupElementObject::rotatedFromHere() {
    for (GroupElementObject* g = this; g; g = g->groupElement())
        if (g->textRotation() != kRotate0) return true;
    return false;
}

ContentElementObject* GroupElementObject::getElementAt(int32_t index) {
    if (!hasElements() || index < 0 || index >= count()) toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    return at(index);
}

ContentElementObject* GroupElementObject::getElementAtCharIndex(int32_t charIndex) {
    if (!hasElements() || charIndex < 0) toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    int32_t sum = 0;
    for (ContentElementObject* e : entries()) {
        if (e) sum += e->rawTextLength();
        if (sum > charIndex) return e;
    }
    toplevel()->raiseRangeError(kIndexOutOfBoundsError);
}

bool GroupElementObject::entriesOf(Atom value, std::vector<ContentElementObject*>& out) {
    // Generic calls hand the vector over as its object pointer (0 for null);
    // an object atom is read as one.
    ScriptObject* object = atomKind(value) == kObjectType ? QvmCore::atomToScriptObject(value)
                                                          : reinterpret_cast<ScriptObject*>(value);
    auto* v = dynamic_cast<ObjectVectorObject*>(object);
    if (!v) return false;
    for (uint32_t i = 0, n = v->getVectorLength(); i < n; ++i) {
        const Atom a = v->getUnchecked(i);
        ContentElementObject* e = elementOfAtom(a);
        // Anything else than an element (null included) is refused by
        // validation; keep a place for it.
        out.push_back(e);
        if (!e && !atomIsNull(a)) toplevel()->raiseArgumentError(kInvalidParameterError);
    }
    return true;
}

void GroupElementObject::validate(const std::vector<ContentElementObject*>& list) {
    Toplevel* t = toplevel();
    bool rotatedText = false;
    for (size_t i = 0; i < list.size(); ++i) {
        ContentElementObject* e = list[i];
        if (!e || e == this) t->raiseArgumentError(kInvalidParameterError);
        if (!dynamic_cast<TextElementObject*>(e) && !dynamic_cast<GraphicElementObject*>(e) &&
            !dynamic_cast<GroupElementObject*>(e))
            t->raiseArgumentError(kInvalidParameterError);
        if (e->groupElement()) t->raiseArgumentError(kInvalidParameterError);
        if (e->textBlock()) {
            // The content root of a block belongs to that block.
            const Atom content =
                t->getPublicProperty(e->textBlock()->atom(), core()->internStaticLatin1("content"));
            if (elementOfAtom(content) == e) t->raiseArgumentError(kInvalidParameterError);
        }
        if (std::find(list.begin(), list.begin() + ptrdiff_t(i), e) != list.begin() + ptrdiff_t(i))
            t->raiseArgumentError(kInvalidParameterError);
        rotatedText = rotatedText || rotatedTextBelow(e);
    }
    if (rotatedText && rotatedFromHere()) t->raiseArgumentError(kInvalidParameterError);
}

ObjectVectorObject* GroupElementObject::newElementVector(const std::vector<ContentElementObject*>& list) {
    Toplevel* t = toplevel();
    player::PlayerQvmCore* c = playerCoreOf(this);
    ClassClosure* elementClass = c ? c->playerClass(t, "vantel.text.engine:ContentElement") : nullptr;
    auto* vectorClass = static_cast<VectorClass*>(t->builtinClasses()->classAt(uint32_t(kClassVector)));
    auto* out = static_cast<ObjectVectorObject*>(vectorClass->newVector(elementClass, uint32_t(list.size())));
    for (size_t i = 0; i < list.size(); ++i)
        out->setAt(uint32_t(i), list[i] ? list[i]->atom() : nullObjectAtom);
    return out;
}

void GroupElementObject::store(const std::vector<ContentElementObject*>& list) {
    elements_ = newElementVector(list);
}

void GroupElementObject::setElements(Atom value) {
    std::vector<ContentElementObject*> list;
    const bool given = entriesOf(value, list);
    validate(list);
    // The elements replaced leave the group and its block, as a range
    // replacement's do.
    for (ContentElementObject* old : entries())
        if (old && std::find(list.begin(), list.end(), old) == list.end()) {
            old->setGroupElement(nullptr);
            old->setTextBlock(nullptr);
        }
    if (!given) {
        elements_ = nullptr;
        return;
    }
    store(list);
    for (ContentElementObject* e : list) {
        e->setGroupElement(this);
        if (textBlock()) e->setTextBlock(textBlock());
    }
    if (textBlock() && rawTextLength() != 0) invalidateBlockFrom(get_textBlockBeginIndex());
}

ObjectVectorObject* GroupElementObject::replaceRange(int32_t beginIndex, int32_t endIndex,
                                                     const std::vector<ContentElementObject*>* list,
                                                     bool listGiven, bool detach) {
    Toplevel* t = toplevel();
    if (!hasElements()) {
        if (beginIndex != 0 || endIndex != 0) t->raiseRangeError(kIndexOutOfBoundsError);
        std::vector<ContentElementObject*> none;
        const std::vector<ContentElementObject*>& l = list ? *list : none;
        if (!listGiven) {
            elements_ = nullptr;
            return nullptr;
        }
        store(l);
        for (ContentElementObject* e : l) {
            e->setGroupElement(this);
            if (textBlock()) e->setTextBlock(textBlock());
        }
        return nullptr;
    }
    const bool noNew = !list || list->empty();
    if (beginIndex == endIndex && noNew) return nullptr;
    const int32_t n = count();
    if (beginIndex < 0 || beginIndex > n || endIndex < 0 || endIndex > n || endIndex < beginIndex)
        t->raiseRangeError(kIndexOutOfBoundsError);
    std::vector<ContentElementObject*> current = entries();
    std::vector<ContentElementObject*> removed(current.begin() + beginIndex, current.begin() + endIndex);
    ObjectVectorObject* removedVector = newElementVector(removed);
    if (detach)
        for (ContentElementObject* e : removed)
            if (e) {
                e->setGroupElement(nullptr);
                e->setTextBlock(nullptr);
            }
    if (list)
        for (ContentElementObject* e : *list)
            if (e) {
                e->setGroupElement(this);
                if (textBlock()) e->setTextBlock(textBlock());
            }
    current.erase(current.begin() + beginIndex, current.begin() + endIndex);
    if (list) current.insert(current.begin() + beginIndex, list->begin(), list->end());
    store(current);
    return removedVector;
}

GroupElementObject* GroupElementObject::groupElements(int32_t beginIndex, int32_t endIndex) {
    Toplevel* t = toplevel();
    const int32_t n = count();
    if (!hasElements() || endIndex < beginIndex || beginIndex < 0 || beginIndex >= n || endIndex < 0 ||
        endIndex > n)
        t->raiseRangeError(kIndexOutOfBoundsError);
    std::vector<ContentElementObject*> moved;
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        ContentElementObject* e = at(i);
        if (e) e->setGroupElement(nullptr);
        moved.push_back(e);
    }
    player::PlayerQvmCore* c = playerCoreOf(this);
    ClassClosure* groupClass = c ? c->playerClass(t, "vantel.text.engine:GroupElement") : nullptr;
    if (!groupClass) return nullptr;
    Atom argv[2] = {nullObjectAtom, newElementVector(moved)->atom()};
    auto* group =
        dynamic_cast<GroupElementObject*>(QvmCore::atomToScriptObject(groupClass->construct(1, argv)));
    if (!group) return nullptr;
    std::vector<ContentElementObject*> replacement{group};
    replaceRange(beginIndex, endIndex, &replacement, true, false);
    return group;
}

void GroupElementObject::ungroupElements(int32_t groupIndex) {
    Toplevel* t = toplevel();
    if (!hasElements() || groupIndex < 0 || groupIndex >= count()) t->raiseRangeError(kIndexOutOfBoundsError);
    auto* group = dynamic_cast<GroupElementObject*>(at(groupIndex));
    if (!group) t->raiseArgumentError(kInvalidParameterError);
    if (group->count() == 0) return;
    std::vector<ContentElementObject*> children = group->entries();
    // The children leave the group they were in before joining this one;
    // its vector holds them until this group's does.
    for (ContentElementObject* e : children)
        if (e) e->setGroupElement(nullptr);
    replaceRange(groupIndex, groupIndex + 1, &children, true, true);
    group->elements_ = nullptr;
}

TextElementObject* GroupElementObject::mergeTextElements(int32_t beginIndex, int32_t endIndex) {
    Toplevel* t = toplevel();
    const int32_t n = count();
    if (!hasElements() || beginIndex < 0 || beginIndex >= n || endIndex < 0 || endIndex > n ||
        endIndex < beginIndex)
        t->raiseRangeError(kIndexOutOfBoundsError);
    if (beginIndex == endIndex) {
        auto* only = dynamic_cast<TextElementObject*>(at(beginIndex));
        if (!only) t->raiseArgumentError(kInvalidParameterError);
        return only;
    }
    String* merged = core()->internStaticLatin1("");
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        auto* e = dynamic_cast<TextElementObject*>(at(i));
        if (!e) t->raiseArgumentError(kInvalidParameterError);
        merged = concatenated(core(), merged, e->rawTextOf());
    }
    auto* first = static_cast<TextElementObject*>(at(beginIndex));
    if (endIndex - beginIndex > 1) replaceRange(beginIndex + 1, endIndex, nullptr, false, true);
    first->set_text(merged);
    return first;
}

TextElementObject* GroupElementObject::splitTextElement(int32_t elementIndex, int32_t splitIndex) {
    Toplevel* t = toplevel();
    if (!hasElements() || elementIndex < 0 || elementIndex >= count())
        t->raiseRangeError(kIndexOutOfBoundsError);
    auto* element = dynamic_cast<TextElementObject*>(at(elementIndex));
    if (!element) t->raiseArgumentError(kInvalidParameterError);
    String* text = element->rawTextOf();
    if (!text || splitIndex < 0 || splitIndex >= text->length()) t->raiseRangeError(kIndexOutOfBoundsError);
    player::PlayerQvmCore* c = playerCoreOf(this);
    ClassClosure* textClass = c ? c->playerClass(t, "vantel.text.engine:TextElement") : nullptr;
    if (!textClass) return nullptr;
    ElementFormatObject* format = element->get_elementFormat();
    Atom argv[3] = {nullObjectAtom, text->substringInt(0, splitIndex)->atom(),
                    format ? format->atom() : nullObjectAtom};
    auto* head = dynamic_cast<TextElementObject*>(QvmCore::atomToScriptObject(textClass->construct(2, argv)));
    if (!head) return nullptr;
    // The new element is held by the group before the split element's
    // text is cut.
    std::vector<ContentElementObject*> inserted{head};
    replaceRange(elementIndex, elementIndex, &inserted, true, false);
    element->replaceTextOf(0, splitIndex, nullptr, false);
    return element;
}

Atom GroupElementObject::replaceElements(int32_t beginIndex, int32_t endIndex, Atom newElements) {
    std::vector<ContentElementObject*> list;
    const bool given = entriesOf(newElements, list);
    validate(list);
    if (endIndex < beginIndex) toplevel()->raiseRangeError(kIndexOutOfBoundsError);
    // Where the text changes: the first replaced element's place.
    int32_t change = textBlock() ? get_textBlockBeginIndex() : -1;
    for (int32_t i = 0; change >= 0 && i < beginIndex && i < count(); ++i)
        if (ContentElementObject* e = at(i)) change += e->rawTextLength();
    ObjectVectorObject* removed = replaceRange(beginIndex, endIndex, given ? &list : nullptr, given, true);
    if (change >= 0) invalidateBlockFrom(change);
    return reinterpret_cast<Atom>(static_cast<ScriptObject*>(removed));
}

} // namespace qvmplus
