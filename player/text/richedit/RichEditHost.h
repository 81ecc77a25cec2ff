// What a text field asks of the player that owns it. The player core
// implements it; the field holds it as its player.
#pragma once

#include <cstdint>

namespace player {
class SObject;
class ScriptPlayer;
} // namespace player

namespace player::richtext {

class RichEditHost {
public:
    virtual ~RichEditHost() = default;
    // The player draws with float matrices.
    virtual bool fieldsUseFloatMatrices() const = 0;
    // The content version of the player's root movie.
    virtual int32_t fieldsRootContentVersion() const = 0;
    // The player's content is damaged.
    virtual void markContentDamaged() = 0;
    // The byte leads a two-byte character of the system code page (text of
    // old content).
    virtual bool isFieldLeadByte(uint8_t byte) = 0;
    // The player is in a mode that forbids the anti-aliased glyph renderer
    // for text fields.
    virtual bool antiAliasedFieldsForbidden() const { return false; }
    // The system code page is double-byte (the player asks the platform
    // once and keeps the answer).
    virtual bool fieldsSystemCodePageDoubleByte() { return false; }
    // The player's root movie, searched for a field's font after its own.
    virtual ScriptPlayer* fieldsRootMovie() { return nullptr; }
    // The scroll position or range of node's field changed: "scroll" goes
    // to its script object, or for a legacy movie's node the legacy scroll
    // notification is queued for its movie.
    virtual void fieldScrolled(SObject* node, bool legacy) {
        (void)node;
        (void)legacy;
    }
};

} // namespace player::richtext
