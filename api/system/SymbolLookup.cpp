#include "api/system/SymbolLookup.h"

#include "api/system/PlayerToplevel.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/PlayerQuitting.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/CharacterRecord.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/Traits.h"

namespace player {

namespace {

constexpr int32_t kInvalidContentError = 2136;

int32_t comparedKind(int32_t kind) {
    return kind == kMovieRootChar ? kSpriteChar : kind;
}

// The character of the nearest type on the chain that the map links.
CharacterRecord* nearestLinkedSymbol(SymbolClassMap* map, qvmplus::Traits* type) {
    for (; type; type = type->base())
        if (CharacterRecord* c = map->characterForTraits(type)) return c;
    return nullptr;
}

[[noreturn]] void raiseInvalidContent(PlayerToplevel* toplevel) {
    PlayerQvmCore* core = toplevel->playerCore();
    if (CorePlayer* player = core->player()) quittingOf(*player).flagContentError();
    auto* context = dynamic_cast<PlayerCodeContext*>(core->currentCodeContext());
    SecurityContext* security = context ? context->securityContext : nullptr;
    qvmplus::String* url = core->stringFromUTF8(security ? security->urlText().c_str() : "", -1);
    toplevel->raisePlayerError("vantel.errors:InvalidQVFError", kInvalidContentError, url);
}

} // namespace

CharacterRecord* findSymbolForClass(qvmplus::Toplevel* toplevel, qvmplus::Traits* instanceTraits,
                                    int32_t kind) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    if (!player || !instanceTraits) return nullptr;
    for (ScriptPlayer* file : player->symbolOwners()) {
        SymbolClassMap* map = file ? file->symbolClassMap() : nullptr;
        if (!map) continue;
        CharacterRecord* character = nearestLinkedSymbol(map, instanceTraits);
        if (!character) continue;
        if (kind == kAnySymbolKind || comparedKind(kind) == comparedKind(character->kind)) return character;
        // A nearer base of the wrong kind fails even when a further one
        // would match.
        raiseInvalidContent(player);
    }
    return nullptr;
}

qvmplus::ClassClosure* findClassForSymbol(qvmplus::Toplevel* toplevel, CharacterRecord* character) {
    auto* player = dynamic_cast<PlayerToplevel*>(toplevel);
    if (!player || !character) return nullptr;
    for (ScriptPlayer* file : player->symbolOwners()) {
        SymbolClassMap* map = file ? file->symbolClassMap() : nullptr;
        if (!map) continue;
        if (qvmplus::ClassClosure* c = map->classForCharacter(character)) return c;
    }
    return nullptr;
}

} // namespace player
