// What a text field asks of the player that owns it. The player core
// implements it; the field holds it as its player.
#pragma once

#include <cstdint>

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
};

} // namespace player::richtext
