// One token of the XML tokenizer (XMLParser::getNext fills it): its type,
// its text, whether a tag was closed by "/>", and a tag's attributes as
// alternating name and value in document order, namespace declarations
// included. A plain record owned by its reader, usually on the stack.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"

namespace qvmplus {

class XMLTag {
public:
    // Token types.
    static constexpr int32_t kElementType = 1;      // name as written; an end tag's begins with "/"
    static constexpr int32_t kTextType = 3;         // decoded text
    static constexpr int32_t kCDataType = 4;        // content of "<![CDATA[" ... "]]>"
    static constexpr int32_t kInstructionType = 7;  // content of "<?" ... "?>"
    static constexpr int32_t kCommentType = 8;      // content of "<!--" ... "-->"
    static constexpr int32_t kDoctypeType = 10;     // the whole declaration, "<" to ">"
    static constexpr int32_t kDeclarationType = 13; // content of "<?xml " ... "?>"

    explicit XMLTag(HXgc::GC* gc) : attrs(gc, 0) {}
    ~XMLTag() { attrs.destroy(); }
    XMLTag(const XMLTag&) = delete;
    XMLTag& operator=(const XMLTag&) = delete;

    void clear() {
        value = nullptr;
        type = 0;
        empty = false;
        attrs.clear();
    }

    // With index starting at 0: the next (name, value) pair, index moved on
    // by 2; false when no pair is left.
    bool nextAttribute(uint32_t& index, String*& name, String*& attrValue) const {
        if (index + 1 >= attrs.length()) return false;
        name = attrs.get(index);
        attrValue = attrs.get(index + 1);
        index += 2;
        return true;
    }

    String* value = nullptr;
    int32_t type = 0;
    bool empty = false;
    RCList<String> attrs;
};

} // namespace qvmplus
