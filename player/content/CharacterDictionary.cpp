// The character dictionary of a content file: 128 buckets by id, newest
// first, a retired list for freed records that nodes may still show, and
// what the display nodes ask of the file about its characters.
#include <new>

#include "player/content/ScriptPlayer.h"
#include "player/display/CharacterRecord.h"

namespace player {

namespace {
// Placeholder chains are short; a loop in damaged imports ends here.
constexpr int kPlaceholderHops = 64;

class FileCharacters : public CharacterContent {
public:
    explicit FileCharacters(ScriptPlayer* file) : file_(file) {}
    bool contentError() const override { return file_->host()->contentError(); }
    bool unbindSymbolClass(CharacterRecord*) override { return false; }
    void deleteMesh(void*) override {}
    void releaseBitmapSurface(void*) override {}
    void releaseScriptBitmap(void*) override {}
    void stopSoundChannels(CharacterRecord* record) override {
        (record->owner ? record->owner : file_)->dropSound(record);
    }
    int32_t contentVersion() const override { return file_->contentVersion(); }
    bool usesQl3() const override { return file_->usesQL3(); }
    CharacterRecord* findCharacter(uint16_t id) override { return file_->findCharacter(id); }

private:
    ScriptPlayer* file_;
};

void deleteFileCharacters(CharacterContent* content) {
    delete content;
}
} // namespace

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
        if (now) {
            forgetExport(r);
            r->releaseContent();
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
