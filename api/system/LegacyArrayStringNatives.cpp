#include "api/system/LegacyArrayStringNatives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCRoot.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

namespace {

using A = ScriptAtom;

bool supplied(const LegacyNativeCall& call, int32_t index) {
    return index < call.argumentCount && !call.argument(index).unboxed().isUndefined();
}

bool isNumber(A value) {
    const uint32_t kind = value.unboxed().kind();
    return kind == A::kInteger || kind == A::kNumber;
}

void giveResult(LegacyNativeCall& call, A value) {
    ScriptAtom::assign(&call.result, value);
}

void giveInt(LegacyPlayer& player, LegacyNativeCall& call, int32_t value) {
    giveResult(call, A::fromInt(value, player.collector()));
}

void giveNumber(LegacyPlayer& player, LegacyNativeCall& call, double value) {
    giveResult(call, A::fromNumber(value, player.collector()));
}

// Step 1 of the range rules: negatives count from the end (at least 0),
// both at most the length, the end at least the start.
void clampRange(int64_t length, int64_t& start, int64_t& end) {
    auto clamp = [length](int64_t v) {
        return v < 0 ? std::max<int64_t>(length + v, 0) : std::min(v, length);
    };
    start = clamp(start);
    end = clamp(end);
    if (end < start) end = start;
}

// ---- Arrays

// Element i, undefined when missing.
A elementAt(LegacyPlayer& player, ScriptObject* array, int32_t index) {
    ScriptVariable* slot = array->findVariable(player.intToNameAtom(index));
    return slot ? slot->value.unboxed() : A::undefined();
}

ScriptObject* newArray(LegacyPlayer& player) {
    return player.createArray(ScriptObject::kMinimumCapacity);
}

// The array as a result, held by the result slot.
void giveArray(LegacyNativeCall& call, ScriptObject* array) {
    giveResult(call, A::fromObjectPointer(array));
}

StringRep16* joined(LegacyPlayer& player, ScriptObject* array, StringRep16* separator) {
    const int32_t length = array->arrayLength();
    std::u16string text;
    const std::u16string between(separator->chars(), size_t(separator->length()));
    bool legacy = player.rootContentVersion() < contentversion::kUnicodeText;
    for (int32_t i = 0; i < length; ++i) {
        if (i) text += between;
        StringRep16* part = player.atomToStringRep(elementAt(player, array, i));
        if (part) text.append(part->chars(), size_t(part->length()));
    }
    return StringRep16::create(player.collector(), text.data(), int(text.size()), legacy);
}

// ---- Sorting

int32_t compareTexts(StringRep16* a, StringRep16* b) {
    const int32_t na = a ? a->length() : 0, nb = b ? b->length() : 0;
    const char16_t* x = na ? a->chars() : nullptr;
    const char16_t* y = nb ? b->chars() : nullptr;
    const int32_t n = std::min(na, nb);
    for (int32_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

struct SortField {
    A name = A::undefined();
    uint32_t options = 0;
};

class Sorter {
public:
    Sorter(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* array)
        : player_(player), call_(call), array_(array) {
        const int32_t n = std::max(array->arrayLength(), 0);
        values_.resize(size_t(n));
        texts_.assign(size_t(n), nullptr);
        upper_.assign(size_t(n), nullptr);
        roots_.assign(size_t(n) * 3 + 1, nullptr);
        root_ =
            std::make_unique<HXgc::GCRoot>(player.collector(), roots_.data(), roots_.size() * sizeof(void*));
        for (int32_t i = 0; i < n; ++i) {
            values_[size_t(i)] = elementAt(player, array, i);
            roots_[size_t(i)] = values_[size_t(i)].pointerValue();
        }
        index_.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) index_[size_t(i)] = i;
    }

    ScriptObject* compareFunction = nullptr;
    bool byFields = false;
    bool perFieldOptions = false;
    std::vector<SortField> fields;
    uint32_t options = 0;

    // Sorts the array; the result as the Part's step 5 to 8 give it.
    void run() {
        const bool descending = (options & kSortDescending) != 0;
        options &= ~uint32_t(kSortDescending);
        if (byFields && !perFieldOptions)
            for (SortField& field : fields) field.options = options;
        if (index_.size() > 1) sortRange(0, int32_t(index_.size()) - 1);
        if (descending && !perFieldOptions) std::reverse(index_.begin(), index_.end());
        if (options & kSortUnique) {
            for (size_t i = 1; i < index_.size(); ++i)
                if (builtInCompare(index_[i - 1], index_[i]) == 0) {
                    giveResult(call_, A::fromInt(0, player_.collector()));
                    return;
                }
        }
        if (options & kSortReturnIndexedArray) {
            ScriptObject* indexes = newArray(player_);
            giveArray(call_, indexes);
            for (int32_t i : index_) indexes->appendElement(A::fromInt(i, player_.collector()));
            return;
        }
        for (size_t i = 0; i < index_.size(); ++i)
            if (index_[i] != int32_t(i))
                array_->setVariable(player_.intToNameAtom(int32_t(i)), values_[size_t(index_[i])], 0);
        giveArray(call_, array_);
    }

private:
    // The inclusive range lo..hi: the front element is the pivot; the left
    // cursor moves right while the pivot compares above its element (never
    // past the range), the right cursor left while the pivot compares at or
    // below its element (never onto the pivot); each swap moves both on.
    // The smaller side recurses, the larger is looped on.
    void sortRange(int32_t lo, int32_t hi) {
        while (hi > lo) {
            if (hi - lo == 1) {
                if (compare(index_[size_t(lo)], index_[size_t(hi)]) > 0)
                    std::swap(index_[size_t(lo)], index_[size_t(hi)]);
                return;
            }
            // The middle element is the pivot (moved to the front), so that
            // sorted and reversed input split evenly.
            std::swap(index_[size_t(lo)], index_[size_t(lo + (hi - lo) / 2)]);
            const int32_t pivot = index_[size_t(lo)];
            int32_t left = lo + 1, right = hi;
            for (;;) {
                while (left <= hi && compare(pivot, index_[size_t(left)]) > 0) ++left;
                while (right > lo && compare(pivot, index_[size_t(right)]) <= 0) --right;
                if (left >= right) break;
                std::swap(index_[size_t(left)], index_[size_t(right)]);
                ++left;
                --right;
            }
            std::swap(index_[size_t(lo)], index_[size_t(right)]);
            if (right - lo < hi - right) {
                sortRange(lo, right - 1);
                lo = right + 1;
            } else {
                sortRange(right + 1, hi);
                hi = right - 1;
            }
        }
    }

    double compare(int32_t a, int32_t b) {
        if (!compareFunction) return builtInCompare(a, b);
        QuillonStack& stack = player_.operandStack();
        stack.push(values_[size_t(b)]);
        stack.push(values_[size_t(a)]);
        player_.callLegacyFunctionAndRun(nullptr, call_.caller, player_.emptyNameAtom(), 2, false,
                                         compareFunction, 0, 0);
        RCScriptAtom result(stack.pop());
        return player_.atomToNumber(result.get(), false);
    }

    int32_t builtInCompare(int32_t a, int32_t b) {
        if (!byFields) return compareValues(values_[size_t(a)], values_[size_t(b)], options, a, b);
        ScriptObject* x = values_[size_t(a)].asObject();
        ScriptObject* y = values_[size_t(b)].asObject();
        if (!x || !y) return compareValues(values_[size_t(a)], values_[size_t(b)], fields[0].options, a, b);
        for (const SortField& field : fields) {
            ScriptVariable* fx = lookup(x, field.name);
            ScriptVariable* fy = lookup(y, field.name);
            if (!fx && !fy) continue;
            const int32_t c = compareValues(fx ? fx->value.unboxed() : A::undefined(),
                                            fy ? fy->value.unboxed() : A::undefined(), field.options, -1, -1);
            if (c) return c;
        }
        return 0;
    }

    static ScriptVariable* lookup(ScriptObject* object, A name) {
        for (int32_t step = 0; object && step < ScriptObject::kMaxPrototypeSteps; ++step) {
            if (ScriptVariable* slot = object->findVariable(name)) return slot;
            object = object->getProtoObject();
        }
        return nullptr;
    }

    // The text of a value for the comparison; cached for the table's own
    // values (index i), upper-cased when asked.
    StringRep16* textOf(A value, int32_t i, bool upper) {
        if (i >= 0) {
            StringRep16*& cached = upper ? upper_[size_t(i)] : texts_[size_t(i)];
            if (!cached) {
                StringRep16* text = upper ? textOf(value, i, false) : player_.atomToStringRep(value);
                cached = upper && text ? text->toUpperCase(player_.collector()) : text;
                roots_[values_.size() * (upper ? 2 : 1) + size_t(i)] = cached;
            }
            return cached;
        }
        StringRep16* text = player_.atomToStringRep(value);
        return upper && text ? text->toUpperCase(player_.collector()) : text;
    }

    int32_t compareValues(A x, A y, uint32_t opts, int32_t ix, int32_t iy) {
        int32_t c;
        if ((opts & kSortNumeric) && isNumber(x) && isNumber(y)) {
            const double a = x.toNumberFast(), b = y.toNumberFast();
            c = a < b ? -1 : (a > b ? 1 : 0);
        } else {
            const bool upper = (opts & kSortCaseInsensitive) != 0;
            c = compareTexts(textOf(x, ix, upper), textOf(y, iy, upper));
        }
        return (opts & kSortDescending) ? -c : c;
    }

    LegacyPlayer& player_;
    LegacyNativeCall& call_;
    ScriptObject* array_;
    std::vector<A> values_;
    std::vector<int32_t> index_;
    std::vector<StringRep16*> texts_;
    std::vector<StringRep16*> upper_;
    // What the tables hold, for the collector.
    std::vector<void*> roots_;
    std::unique_ptr<HXgc::GCRoot> root_;
};

void sortArray(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* self) {
    Sorter sorter(player, call, self);
    const A first = call.argument(0).unboxed();
    if (call.argumentCount > 0) {
        if (isNumber(first)) {
            sorter.options = uint32_t(player.atomToInt32(first));
        } else if (ScriptObject* function = first.asObject()) {
            sorter.compareFunction = function;
            if (isNumber(call.argument(1)))
                sorter.options = uint32_t(player.atomToInt32(call.argument(1).unboxed()));
        } else {
            return;
        }
    }
    sorter.run();
}

void sortOnArray(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* self) {
    if (call.argumentCount < 1) return;
    Sorter sorter(player, call, self);
    sorter.byFields = true;
    const A first = call.argument(0).unboxed();
    const A second = call.argument(1).unboxed();
    ScriptObject* list = first.asObject();
    if (list && list->kind() == kArrayKind) {
        const int32_t n = list->arrayLength();
        for (int32_t i = 0; i < n; ++i) {
            SortField field;
            StringRep16* text = player.atomToStringRep(elementAt(player, list, i));
            field.name = text ? player.internName16(text->chars(), text->length()) : player.emptyNameAtom();
            sorter.fields.push_back(field);
        }
        ScriptObject* perField = second.asObject();
        if (perField && perField->kind() == kArrayKind && perField->arrayLength() == n && n > 0) {
            for (int32_t i = 0; i < n; ++i)
                sorter.fields[size_t(i)].options =
                    uint32_t(player.atomToInt32(elementAt(player, perField, i)));
            sorter.options = sorter.fields[0].options;
            sorter.perFieldOptions = true;
        } else if (isNumber(second)) {
            sorter.options = uint32_t(player.atomToInt32(second));
        }
    } else {
        SortField field;
        StringRep16* text = player.atomToStringRep(first);
        field.name = text ? player.internName16(text->chars(), text->length()) : player.emptyNameAtom();
        sorter.fields.push_back(field);
        if (isNumber(second)) sorter.options = uint32_t(player.atomToInt32(second));
    }
    if (sorter.fields.empty()) sorter.fields.push_back(SortField{});
    sorter.run();
}

void spliceArray(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* self) {
    if (!supplied(call, 0)) return;
    const int64_t length = self->arrayLength();
    int64_t start = player.atomToInt32(call.argument(0).unboxed());
    int64_t unused = length;
    clampRange(length, start, unused);
    int64_t count = length - start;
    if (call.argumentCount >= 2) {
        const A given = call.argument(1).unboxed();
        if (given.isUndefined()) return;
        const int64_t asked = player.atomToInt32(given);
        if (asked < 0) return;
        count = std::min(asked, length - start);
    }
    ScriptObject* kept = newArray(player);
    RCScriptAtom keptHeld(A::fromObjectPointer(kept));
    ScriptObject* removed = newArray(player);
    giveArray(call, removed);
    for (int64_t i = 0; i < start; ++i) kept->appendElement(elementAt(player, self, int32_t(i)));
    for (int32_t i = 2; i < call.argumentCount; ++i) kept->appendElement(call.argument(i).unboxed());
    for (int64_t i = start + count; i < length; ++i) kept->appendElement(elementAt(player, self, int32_t(i)));
    for (int64_t i = start; i < start + count; ++i)
        removed->appendElement(elementAt(player, self, int32_t(i)));
    self->setArrayLength(0, true);
    const int32_t n = kept->arrayLength();
    for (int32_t i = 0; i < n; ++i) self->appendElement(elementAt(player, kept, i));
}

// ---- Strings

StringRep16* makeString(LegacyPlayer& player, const std::u16string& units, bool legacy) {
    return StringRep16::create(player.collector(), units.data(), int(units.size()), legacy);
}

StringRep16* piece(LegacyPlayer& player, StringRep16* s, int64_t start, int64_t end) {
    if (end <= start) return StringRep16::create(player.collector(), u"", 0, s->isLegacy());
    return StringRep16::substring(player.collector(), s, int(start), int(end - start));
}

void giveString(LegacyNativeCall& call, StringRep16* s) {
    if (s) giveResult(call, A::fromStringRep(s));
}

int32_t findUnits(StringRep16* s, StringRep16* search, int64_t from) {
    const int64_t n = s->length(), m = search->length();
    const char16_t* x = s->chars();
    const char16_t* y = search->chars();
    for (int64_t i = std::max<int64_t>(from, 0); i + m <= n; ++i)
        if (std::equal(y, y + m, x + i)) return int32_t(i);
    return -1;
}

void splitString(LegacyPlayer& player, LegacyNativeCall& call, StringRep16* s) {
    ScriptObject* result = newArray(player);
    giveArray(call, result);
    const bool oldRules = !call.bridge && player.rootContentVersion() < contentversion::kStringSplitRules;
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (supplied(call, 1)) limit = player.atomToInt32(call.argument(1).unboxed());
    if (limit <= 0) return;
    auto add = [&](int64_t from, int64_t to) {
        if (result->arrayLength() >= limit) return false;
        result->appendElement(A::fromStringRep(piece(player, s, from, to)));
        return result->arrayLength() < limit;
    };
    const int64_t n = s->length();
    StringRep16* separator = supplied(call, 0) ? player.atomToStringRep(call.argument(0).unboxed()) : nullptr;
    if (oldRules) {
        const char16_t comma[] = u",";
        const char16_t* sep = separator ? separator->chars() : comma;
        const int64_t m = separator ? separator->length() : 1;
        if (m != 1) {
            // An empty separator or one of several characters leaves the
            // string whole.
            add(0, n);
            return;
        }
        const char16_t* x = s->chars();
        int64_t from = 0;
        for (int64_t i = 0; i < n; ++i)
            if (x[i] == sep[0]) {
                if (!add(from, i)) return;
                from = i + 1;
            }
        add(from, n);
        return;
    }
    if (n == 0) {
        if (!(separator && separator->isEmpty())) add(0, 0);
        return;
    }
    if (!separator) {
        add(0, n);
        return;
    }
    const int64_t m = separator->length();
    if (m == 0) {
        for (int64_t i = 0; i < n; ++i)
            if (!add(i, i + 1)) return;
        return;
    }
    int64_t from = 0;
    for (int32_t at = findUnits(s, separator, 0); at >= 0; at = findUnits(s, separator, from)) {
        if (!add(from, at)) return;
        from = at + m;
    }
    add(from, n);
}

void fromCharCode(LegacyPlayer& player, LegacyNativeCall& call) {
    const int32_t version = player.rootContentVersion();
    if (version >= contentversion::kUnicodeText) {
        std::u16string units;
        for (int32_t i = 0; i < call.argumentCount; ++i)
            units += char16_t(uint32_t(player.atomToInt32(call.argument(i).unboxed())) & 0xFFFF);
        giveString(call, makeString(player, units, false));
        return;
    }
    // Old content: a byte for each code below 256, two (high first) for
    // the others, read as old content's text.
    std::string bytes;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        const uint32_t code = uint32_t(player.atomToInt32(call.argument(i).unboxed())) & 0xFFFF;
        if (code >= 256) bytes += char(code >> 8);
        bytes += char(code & 0xFF);
    }
    giveResult(call, A::fromCString(bytes.c_str(), &player, version));
}

} // namespace

void legacyArrayNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uint32_t method = uint32_t(call.nativeData);
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (method == 0) {
        ScriptObject* array = self;
        if (!call.construct) {
            array = newArray(player);
        } else if (!array) {
            return;
        }
        giveArray(call, array);
        array->setKind(kArrayKind);
        if (call.argumentCount == 1 && isNumber(call.argument(0))) {
            array->setArrayLength(player.atomToInt32(call.argument(0).unboxed()), true);
            return;
        }
        array->setArrayLength(0, true);
        for (int32_t i = 0; i < call.argumentCount; ++i) array->appendElement(call.argument(i).unboxed());
        return;
    }
    if (!self) return;
    const int32_t length = self->arrayLength();
    switch (method) {
    case 1: // push
        for (int32_t i = 0; i < call.argumentCount; ++i) self->appendElement(call.argument(i).unboxed());
        giveInt(player, call, self->arrayLength());
        return;
    case 2: { // pop
        if (length <= 0) return;
        RCScriptAtom last(elementAt(player, self, length - 1));
        A dropped = A::undefined();
        self->popElement(&dropped);
        giveResult(call, last.get());
        return;
    }
    case 3: { // concat
        ScriptObject* joined = newArray(player);
        giveArray(call, joined);
        for (int32_t i = 0; i < length; ++i) joined->appendElement(elementAt(player, self, i));
        for (int32_t a = 0; a < call.argumentCount; ++a) {
            const A argument = call.argument(a).unboxed();
            ScriptObject* other = argument.asObject();
            if (other && other->kind() == kArrayKind) {
                const int32_t n = other->arrayLength();
                for (int32_t i = 0; i < n; ++i) joined->appendElement(elementAt(player, other, i));
            } else {
                joined->appendElement(argument);
            }
        }
        return;
    }
    case 4: { // shift
        if (length <= 0) return;
        RCScriptAtom first(elementAt(player, self, 0));
        self->shiftElements(-1);
        giveResult(call, first.get());
        return;
    }
    case 5: // unshift
        if (call.argumentCount > 0) {
            self->shiftElements(call.argumentCount);
            for (int32_t i = 0; i < call.argumentCount; ++i) self->setElement(i, call.argument(i).unboxed());
        }
        giveInt(player, call, self->arrayLength());
        return;
    case 6: { // slice
        int64_t start = supplied(call, 0) ? player.atomToInt32(call.argument(0).unboxed()) : 0;
        int64_t end = supplied(call, 1) ? player.atomToInt32(call.argument(1).unboxed()) : length;
        clampRange(length, start, end);
        ScriptObject* part = newArray(player);
        giveArray(call, part);
        for (int64_t i = start; i < end; ++i) part->appendElement(elementAt(player, self, int32_t(i)));
        return;
    }
    case 7:   // join
    case 9: { // toString
        StringRep16* separator = method == 7 && supplied(call, 0)
                                     ? player.atomToStringRep(call.argument(0).unboxed())
                                     : StringRep16::create(player.collector(), u",", 1, false);
        giveString(call, joined(player, self, separator));
        return;
    }
    case 8:
        spliceArray(player, call, self);
        return;
    case 10:
        sortArray(player, call, self);
        return;
    case 11: { // reverse
        for (int32_t i = 0, j = length - 1; i < j; ++i, --j) {
            ScriptVariable* low = self->findVariable(player.intToNameAtom(i));
            ScriptVariable* high = self->findVariable(player.intToNameAtom(j));
            RCScriptAtom a(low ? low->value.unboxed() : A::undefined());
            RCScriptAtom b(high ? high->value.unboxed() : A::undefined());
            const bool hadLow = low != nullptr, hadHigh = high != nullptr;
            if (hadHigh)
                self->setVariable(player.intToNameAtom(i), b.get(), 0);
            else
                self->deleteVariable(player.intToNameAtom(i));
            if (hadLow)
                self->setVariable(player.intToNameAtom(j), a.get(), 0);
            else
                self->deleteVariable(player.intToNameAtom(j));
        }
        giveArray(call, self);
        return;
    }
    case 12:
        sortOnArray(player, call, self);
        return;
    default:
        return;
    }
}

void legacyStringNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uint32_t method = uint32_t(call.nativeData);
    const int32_t version = player.rootContentVersion();
    if (method == 0) {
        StringRep16* text =
            call.argumentCount > 0
                ? player.atomToStringRep(call.argument(0).unboxed())
                : StringRep16::create(player.collector(), u"", 0, version < contentversion::kUnicodeText);
        if (!text) return;
        if (!call.construct) {
            giveString(call, text);
            return;
        }
        ScriptObject* self = call.thisAtom.unboxed().asObject();
        if (!self) return;
        self->setNativeDataManaged(text);
        self->setKind(kStringKind);
        self->setVariable(player.lengthAtom(), A::fromInt(text->length(), player.collector()),
                          kVarHidden | kVarPermanent);
        giveResult(call, A::fromObjectPointer(self));
        return;
    }
    if (method == 14) {
        fromCharCode(player, call);
        return;
    }
    if (method == 2) {
        ScriptObject* object = call.thisAtom.unboxed().asObject();
        if (object && object->kind() != kStringKind) return;
    }
    StringRep16* s = player.atomToStringRep(call.thisAtom.unboxed());
    if (!s) return;
    const int64_t length = s->length();
    auto intArgument = [&](int32_t i, int64_t fallback) -> int64_t {
        return supplied(call, i) ? int64_t(player.atomToInt32(call.argument(i).unboxed())) : fallback;
    };
    switch (method) {
    case 1:
    case 2:
        giveString(call, s);
        return;
    case 3:
        giveString(call, s->toUpperCase(player.collector()));
        return;
    case 4:
        giveString(call, s->toLowerCase(player.collector()));
        return;
    case 5: { // charAt
        const int64_t i = intArgument(0, 0);
        giveString(call, i < 0 || i >= length ? piece(player, s, 0, 0) : piece(player, s, i, i + 1));
        return;
    }
    case 6: { // charCodeAt
        const int64_t i = intArgument(0, 0);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        double code;
        if (i < 0)
            code = nan;
        else if (length == 0)
            code = version >= contentversion::kEmptyCharCodeNaN ? nan : 0;
        else if (i >= length)
            code = s->isLegacy() ? 0 : nan;
        else
            code = s->chars()[i];
        giveNumber(player, call, code);
        return;
    }
    case 7: { // concat
        std::u16string units(s->chars(), size_t(length));
        for (int32_t i = 0; i < call.argumentCount; ++i)
            if (StringRep16* part = player.atomToStringRep(call.argument(i).unboxed()))
                units.append(part->chars(), size_t(part->length()));
        giveString(call, makeString(player, units, s->isLegacy()));
        return;
    }
    case 8:   // indexOf
    case 9: { // lastIndexOf
        if (call.argumentCount < 1) return;
        StringRep16* search = player.atomToStringRep(call.argument(0).unboxed());
        if (!search) return;
        const int64_t m = search->length();
        if (method == 8) {
            giveInt(player, call, findUnits(s, search, std::max<int64_t>(intArgument(1, 0), 0)));
            return;
        }
        const int64_t from = std::min(intArgument(1, length - m), length - m);
        const char16_t* x = s->chars();
        const char16_t* y = search->chars();
        int32_t found = -1;
        for (int64_t i = from; i >= 0; --i)
            if (std::equal(y, y + m, x + i)) {
                found = int32_t(i);
                break;
            }
        giveInt(player, call, found);
        return;
    }
    case 10: { // slice
        if (call.argumentCount < 1) return;
        int64_t start = intArgument(0, 0), end = intArgument(1, length);
        clampRange(length, start, end);
        giveString(call, piece(player, s, start, end));
        return;
    }
    case 11: { // substring
        if (call.argumentCount < 1) return;
        int64_t start = intArgument(0, 0), end = intArgument(1, length);
        end = std::clamp<int64_t>(end, 0, length);
        start = std::max<int64_t>(start, 0);
        if (start >= length) start = end = 0;
        if (end < start) std::swap(start, end);
        giveString(call, piece(player, s, start, end));
        return;
    }
    case 12:
        splitString(player, call, s);
        return;
    case 13: { // substr
        if (call.argumentCount < 1) return;
        int64_t start = intArgument(0, 0);
        if (start < 0) start = std::max<int64_t>(length + start, 0);
        int64_t end = start + intArgument(1, length);
        clampRange(length, start, end);
        giveString(call, piece(player, s, start, end));
        return;
    }
    default:
        return;
    }
}

bool legacyArrayStringNativesRegistered() {
    // The same handlers again are accepted once the table is read-only.
    return registerLegacyNativeHandler(kLegacyArrayClassId, legacyArrayNatives) &&
           registerLegacyNativeHandler(kLegacyStringClassId, legacyStringNatives);
}

namespace {
// Filled before any player exists (the table is read-only from then on).
[[maybe_unused]] const bool kArrayStringRowsFilled = legacyArrayStringNativesRegistered();
} // namespace

} // namespace player
