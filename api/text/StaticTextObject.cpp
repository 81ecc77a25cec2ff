#include "api/text/StaticTextObject.h"

#include <string>

#include "player/core/PlayerQvmCore.h"
#include "player/display/SObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

ScriptObject* StaticTextObject::createFor(ClassClosure* cls) {
    // Only the timeline makes static text: script construction is refused.
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    return makeDisplayObject<StaticTextObject>(cls);
}

String* StaticTextObject::get_text() {
    player::SObject* n = node();
    if (!n || n->kind != player::kStaticTextChar) return nullptr;
    const char16_t* separator = n->contentVersion() >= kLineSeparatorVersion ? u"\n" : nullptr;
    std::u16string text;
    bool used = false;
    if (!n->textOfRange(0, 0x7FFFFFFF, separator, text, used) || text.empty()) return nullptr;
    return core()->internFromUTF16(text.data(), int32_t(text.size()));
}

} // namespace qvmplus
