// The character dictionary of a content file: 128 buckets by id, newest
// first, a retired list for freed records that nodes may still show, and
// what the display nodes ask of the file about its characters.
#include <new>

#include "player/content/ScriptPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/fonts/glyphs/CsmTableSet.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

namespace {
// Placeholder chains are short; a loop in damaged imports ends here.
constexpr int kPlaceholderHops = 64;

class FileCharacters : public CharacterContent, public GlyphContent {
public:
    explicit FileCharacters(ScriptPlayer* file) : file_(file) {}
    bool contentError() const override { return file_->host()->contentError(); }
    bool unbindSymbolClass(CharacterRecord*) override { return false; }
    // A renderer's meshes of the character (its cached GPU shape).
    void deleteMesh(void* mesh) override { static_cast<CachedGpuShape*>(mesh)->release(); }
    // The decoded pixels go; the store keeps its tag and decodes again when
    // a node still showing it is drawn. Pixels a reader holds locked stay.
    void releaseBitmapSurface(void* bitmap) override {
        auto* store = static_cast<SBitmapCore*>(bitmap);
        if (store->lockCount() == 0 && !store->surfaceBacked()) store->releaseBits(false);
    }
    // The fill reference of a placed bitmap (createBitmapFill).
    void releaseScriptBitmap(void* bitmap) override {
        auto* ref = static_cast<BitmapFillRef*>(bitmap);
        BitmapFillRef::release(*ref);
        delete ref;
    }
    // The store the player made for the record (createBitmapStore): its
    // handle's own count is the record's, sharers hold the others.
    void releaseBitmapStore(CharacterRecord* record) override {
        if (record->kind != kBitmapChar || !record->bitmap) return;
        auto* store = static_cast<SBitmapCore*>(record->bitmap);
        record->bitmap = nullptr;
        if (SBitmapHandle* handle = store->handle())
            SBitmapHandle::release(handle, false);
        else
            delete store;
    }
    void stopSoundChannels(CharacterRecord* record) override {
        (record->owner ? record->owner : file_)->dropSound(record);
    }
    int32_t contentVersion() const override { return file_->contentVersion(); }
    bool usesQl3() const override { return file_->usesQL3(); }
    SRECT frameRect() const override { return file_->frameRect(); }
    CharacterRecord* findCharacter(uint16_t id) override { return file_->findCharacter(id); }

    // ---- What the glyph renderer reads
    int32_t glyphContentVersion() const override { return file_->contentVersion(); }
    int32_t rootContentVersion() const override {
        ScriptPlayer* root = file_->host() ? file_->host()->rootPlayer() : nullptr;
        return (root ? root : file_)->contentVersion();
    }
    int32_t textAntiAliasType() const override { return file_->textAntiAliasType; }
    CsmTableSet& csmTables() override { return file_->csmTables(); }
    void flagContentError() override {
        if (file_->host()) file_->host()->flagContentError();
    }

    bool fontZones(const CharacterRecord* font, uint16_t code, uint16_t values[4], uint32_t& flags) override {
        if (!font || !font->hasZones) return false;
        auto it = font->zones.find(code);
        if (it == font->zones.end()) return false;
        for (int i = 0; i < 4; ++i) values[i] = it->second.values[i];
        flags = it->second.mask;
        return true;
    }
    int32_t fontTableHint(const CharacterRecord* font) override {
        return font && font->hasZones ? font->csmHint : 0;
    }

private:
    ScriptPlayer* file_;
};

void deleteFileCharacters(CharacterContent* content) {
    delete content;
}
} // namespace

CsmTableSet& ScriptPlayer::csmTables() {
    if (!csmTables_) csmTables_ = std::make_unique<CsmTableSet>();
    return *csmTables_;
}

CharacterContent* ScriptPlayer::characterContent() {
    if (!characterContent_) {
        characterContent_ = {new (std::nothrow) FileCharacters(this), deleteFileCharacters};
    }
    return characterContent_.get();
}

CharacterRecord* ScriptPlayer::newCharacter(uint16_t id) {
    CharacterRecord*& bucket = dictionary_[id & (kDictionaryBuckets - 1)];
    for (CharacterRecord* r = bucket; r; r = r->next)
        if (r->id == id) return nullptr;
    auto* record = new (std::nothrow) CharacterRecord();
    if (!record) return nullptr;
    record->init(this, id, kShapeChar, 0);
    record->content = characterContent();
    record->next = bucket;
    bucket = record;
    return record;
}

CharacterRecord* ScriptPlayer::findCharacter(uint16_t id) const {
    CharacterRecord* r = dictionary_[id & (kDictionaryBuckets - 1)];
    while (r && r->id != id) r = r->next;
    for (int hops = 0; r && r->kind == kPlaceholderChar; ++hops) {
        if (hops == kPlaceholderHops) return nullptr;
        r = static_cast<CharacterRecord*>(const_cast<void*>(r->data));
    }
    return r;
}

void ScriptPlayer::freeCharacter(uint16_t id, bool now) {
    CharacterRecord** link = &dictionary_[id & (kDictionaryBuckets - 1)];
    while (CharacterRecord* r = *link) {
        if (r->id != id) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        if (r->kind == kFontChar) forgetFont(r);
        if (now) {
            forgetExport(r);
            r->releaseContent();
            if (r->content) r->content->releaseBitmapStore(r);
            delete r;
            continue;
        }
        if (r->kind == kBitmapChar) r->releaseContent();
        r->id = CharacterRecord::kRetiredId;
        r->next = retired_;
        retired_ = r;
    }
}

} // namespace player
