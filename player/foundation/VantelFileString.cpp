#include "player/foundation/VantelFileString.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/TextEncodings.h"
#include "vm/core/String.h"

namespace player {

namespace {

// Never written and never freed.
char gSharedEmpty[1] = {0};

char16_t* copyUnits(const char16_t* units) {
    size_t n = 0;
    while (units[n]) ++n;
    char16_t* copy = static_cast<char16_t*>(HXgc::systemMalloc((n + 1) * sizeof(char16_t)));
    std::memcpy(copy, units, (n + 1) * sizeof(char16_t));
    return copy;
}

} // namespace

const char* VantelFileString::sharedEmpty() {
    return gSharedEmpty;
}

VantelFileString::VantelFileString() : utf8Form_(gSharedEmpty) {}

VantelFileString::VantelFileString(qvmplus::String* s) {
    assignScriptString(s);
}

VantelFileString::VantelFileString(const VantelFileString& other) {
    copyFields(other);
}

VantelFileString& VantelFileString::operator=(const VantelFileString& other) {
    if (this != &other) {
        clear();
        copyFields(other);
    }
    return *this;
}

void VantelFileString::copyFields(const VantelFileString& other) {
    nativeForm_ = other.nativeForm_ ? heapStrDup(other.nativeForm_) : nullptr;
    utf8Form_ = other.utf8Form_ ? heapStrDup(other.utf8Form_) : nullptr;
    utf16Form_ = other.utf16Form_ ? copyUnits(other.utf16Form_) : nullptr;
    utf8IsMaster_ = other.utf8IsMaster_;
}

VantelFileString VantelFileString::fromUtf8(const char* s) {
    VantelFileString path;
    path.assignUtf8(s);
    return path;
}

void VantelFileString::clear() {
    HXgc::systemFree(nativeForm_);
    if (utf8Form_ != gSharedEmpty) HXgc::systemFree(utf8Form_);
    HXgc::systemFree(utf16Form_);
    nativeForm_ = utf8Form_ = nullptr;
    utf16Form_ = nullptr;
}

void VantelFileString::assignUtf8(const char* s) {
    clear();
    utf8IsMaster_ = 1;
    utf8Form_ = (!s || !*s) ? gSharedEmpty : heapStrDup(s);
}

void VantelFileString::assignScriptString(qvmplus::String* s) {
    clear();
    utf8IsMaster_ = 1;
    utf8Form_ = (!s || s->length() == 0) ? gSharedEmpty : scriptStringToHeapUtf8(s);
}

void VantelFileString::assignUtf16(const char16_t* units) {
    clear();
    utf8IsMaster_ = 1;
    char* utf8 = utf16ToUtf8Heap(units, 0);
    utf8Form_ = utf8 ? utf8 : heapStrDup("");
}

void VantelFileString::setMasterText(const char* s) {
    if (utf8IsMaster_) {
        assignUtf8(s);
        return;
    }
    clear();
    nativeForm_ = heapStrDup(s ? s : "");
}

const char* VantelFileString::utf8() {
    if (utf8Form_ || utf8IsMaster_) return utf8Form_;
    utf8Form_ = convertToUtf8(nativeForm_, kEncodingNativeCodePage, 0);
    return utf8Form_;
}

const char* VantelFileString::nativeForm() {
    if (!nativeForm_) nativeForm_ = utf8ToNativeCodePage(utf8(), 0);
    return nativeForm_;
}

const char16_t* VantelFileString::utf16() {
    if (!utf16Form_) utf16Form_ = utf8ToUtf16Heap(utf8());
    return utf16Form_;
}

char* VantelFileString::masterBuffer() {
    if (utf8IsMaster_ && utf8Form_ == gSharedEmpty) utf8Form_ = heapStrDup("");
    return masterText();
}

bool VantelFileString::isEmpty() const {
    const char* master = masterText();
    return !master || !*master;
}

bool VantelFileString::equals(VantelFileString& other) {
    return std::strcmp(utf8(), other.utf8()) == 0;
}

VantelFileString VantelFileString::concatConstruct(const VantelFileString& a, const VantelFileString& b,
                                                   int utf8IsMaster) {
    VantelFileString left(a), right(b);
    VantelFileString result;
    if (utf8IsMaster) {
        char* joined = heapStrConcat(left.utf8(), right.utf8());
        result.assignUtf8(joined);
        HXgc::systemFree(joined);
    } else {
        result.clear();
        result.utf8IsMaster_ = 0;
        result.nativeForm_ = heapStrConcat(left.nativeForm(), right.nativeForm());
    }
    return result;
}

void VantelFileString::append(VantelFileString& other) {
    VantelFileString joined = concatConstruct(*this, other, utf8IsMaster_);
    *this = joined;
}

void VantelFileString::prepend(VantelFileString& other) {
    VantelFileString joined = concatConstruct(other, *this, utf8IsMaster_);
    *this = joined;
}

int VantelFileString::ensureTrailingChar(int c) {
    if (c <= 0) return 0;
    const char* text = utf8();
    size_t n = std::strlen(text);
    if (n > 0 && uint8_t(text[n - 1]) == c) return 0;
    char one[2] = {char(c), 0};
    VantelFileString tail = fromUtf8(one);
    append(tail);
    return 1;
}

void VantelFileString::appendPathComponent(VantelFileString& other) {
    ensureTrailingChar('/');
    append(other);
}

void VantelFileString::appendPathText(const char* utf8) {
    VantelFileString component = fromUtf8(utf8 ? utf8 : "");
    appendPathComponent(component);
}

bool VantelFileString::splitLast(VantelFileString* lastOut) {
    if (lastOut) *lastOut = *this;
    const char* master = masterText();
    const char* slash = master ? std::strrchr(master, '/') : nullptr;
    if (!slash) return false;
    char* before = heapStrNDup(master, int(slash - master));
    char* after = heapStrDup(slash + 1);
    if (lastOut) lastOut->setMasterText(after);
    setMasterText(before);
    HXgc::systemFree(before);
    HXgc::systemFree(after);
    return true;
}

} // namespace player
