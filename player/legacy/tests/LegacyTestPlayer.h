// A legacy player for tests: names are interned through a small table of
// its own that gives each name its folded twin and, for a decimal integer,
// its index; the root content version, the current security context and
// the objects the running code may not script are set by the test, and the
// security contexts made current for calls are recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/foundation/PlayerStrings.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace player {

class LegacyTestPlayer : public LegacyPlayer, public StringRep16Interner {
public:
    explicit LegacyTestPlayer(HXgc::GC* gc)
        : LegacyPlayer(gc), names_(new NameRoot(gc)), strings_(new PlayerStrings(gc, this)) {
        internCommonNames();
    }
    ~LegacyTestPlayer() override {
        delete strings_;
        delete names_;
    }

    int32_t rootContentVersion() const override { return version; }
    const SecurityContext* currentSecurityContext() const override { return context; }
    int32_t contentVersionOf(const SecurityContext*) const override { return contextVersion; }
    const SecurityContext* exchangeSecurityContext(const SecurityContext* next) override {
        contextsEntered.push_back(next);
        const SecurityContext* previous = context;
        context = next;
        return previous;
    }
    bool canScriptAccess(const ScriptObject* object) const override { return object != denied; }
    StringRep16* emptyString() override { return strings_->empty(); }

    ScriptAtom nameToAtom(const char* text) override {
        std::u16string units;
        for (const char* p = text; *p; ++p) units.push_back(char16_t(uint8_t(*p)));
        return ScriptAtom::fromName(internUnits(units));
    }
    ScriptAtom intToNameAtom(int32_t index) override { return nameToAtom(std::to_string(index).c_str()); }
    size_t internedNames() const { return names_->table.size(); }

    // The name table of the strings: one string per text.
    StringRep16* intern(StringRep16* s) override {
        std::u16string units(s->chars(), size_t(s->length()));
        auto found = names_->table.find(units);
        if (found != names_->table.end()) return found->second;
        enter(units, s);
        return s;
    }

    int32_t version = 10;
    int32_t contextVersion = 10;
    const SecurityContext* context = nullptr;
    const ScriptObject* denied = nullptr;
    std::vector<const SecurityContext*> contextsEntered;

private:
    struct NameRoot : HXgc::GCRoot {
        explicit NameRoot(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
        bool gcTrace(HXgc::GC* gc, size_t) override {
            for (auto& entry : table) gc->tracePointer(entry.second);
            return false;
        }
        std::map<std::u16string, StringRep16*> table;
    };

    StringRep16* internUnits(const std::u16string& units) {
        auto found = names_->table.find(units);
        if (found != names_->table.end()) return found->second;
        StringRep16* s = StringRep16::create(collector(), units.c_str(), int(units.size()), false);
        enter(units, s);
        s->lowerCaseInterned(*strings_);
        return s;
    }
    void enter(const std::u16string& units, StringRep16* s) {
        names_->table[units] = s;
        // A decimal integer without leading zeros that fits 31 bits.
        bool digits = !units.empty() && units.size() <= 10 && (units[0] != u'0' || units.size() == 1);
        int64_t value = 0;
        for (char16_t c : units) {
            digits = digits && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        if (digits && value <= 0x7FFFFFFF) s->setNameIndex(int32_t(value));
    }

    NameRoot* names_;
    PlayerStrings* strings_;
};

} // namespace player
