// A node's ordered list of bitmap filters: appended, read from a content
// file's stream, copied and compared. The list owns its records, which are
// linked through their own next and prev pointers.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

class BitmapFilterCore;
class LegacyPlayer;
class ScriptObject;
class ScriptThread;
class TagReader;
struct FilterScale;

// Legacy filter objects carry their record as native data under a kind byte
// of their class: 28 drop shadow, 29 blur, 30 glow, 31 bevel, 32 gradient
// glow, 33 gradient bevel, 34 convolution, 35 colour matrix, 36
// displacement map.
constexpr uint8_t kFirstLegacyFilterKind = 28;
constexpr uint8_t kLastLegacyFilterKind = 36;
// The kind byte of a record's type id; 0 for a type without a legacy class.
uint8_t legacyFilterKind(int32_t filterType);
// The record of a legacy filter object; null for any other value.
BitmapFilterCore* legacyFilterRecord(ScriptAtom value);
// The release routine of a legacy filter object: deletes its record.
void releaseLegacyFilterRecord(ScriptObject* object, uintptr_t record);
// Gives object the record (which it then owns) under the record's kind,
// after releasing the native data it held.
void attachLegacyFilterRecord(ScriptObject* object, BitmapFilterCore* record);

// A filter record as the list sees it; the filter code supplies the kinds.
class FilterRecord {
public:
    // Stream type codes.
    enum Kind : int32_t {
        kDropShadow = 0,
        kBlur = 1,
        kGlow = 2,
        kBevel = 3,
        kGradientGlow = 4,
        kConvolution = 5,
        kColorMatrix = 6,
        kGradientBevel = 7,
    };
    static constexpr int32_t kKindCount = 8;

    virtual ~FilterRecord() = default;
    virtual int32_t kind() const = 0;
    // A new record with the same settings; null when allocation fails.
    virtual FilterRecord* clone() const = 0;
    // Same settings as other, a record of the same kind.
    virtual bool equals(const FilterRecord& other) const = 0;
    // The rasterizer's filter the record runs; null for one that draws
    // nothing.
    virtual const BitmapFilterCore* rasterFilter() const { return nullptr; }

    FilterRecord* next = nullptr;
    FilterRecord* prev = nullptr;
};

// A record over one of the rasterizer's filters, which it owns.
class RasterFilterRecord : public FilterRecord {
public:
    explicit RasterFilterRecord(BitmapFilterCore* filter) : filter_(filter) {}
    ~RasterFilterRecord() override;
    RasterFilterRecord(const RasterFilterRecord&) = delete;
    RasterFilterRecord& operator=(const RasterFilterRecord&) = delete;

    int32_t kind() const override;
    FilterRecord* clone() const override;
    bool equals(const FilterRecord& other) const override;
    const BitmapFilterCore* rasterFilter() const override { return filter_; }

private:
    BitmapFilterCore* filter_;
};

// Reads one filter of a type code from the stream; gradient glow and
// gradient bevel share a reader told by the bevel flag. Null when the
// record cannot be made.
using FilterReader = FilterRecord* (*)(TagReader& reader, bool bevel);

// The readers by type code; a code without one ends a parse.
struct FilterReaders {
    FilterReader byKind[FilterRecord::kKindCount] = {};
};

class FilterList {
public:
    FilterList() = default;
    ~FilterList() { deleteAll(); }
    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;

    void append(FilterRecord* record);
    // Reads a count byte and that many filters; the position after the
    // list, or 0 with the reader's overflow flag set when the data is cut
    // short or holds an unknown type code (the whole filters before it stay).
    int32_t parse(TagReader& reader, const FilterReaders& readers);
    // Replaces the records by clones of source's; assigning a list to
    // itself changes nothing.
    FilterList& assign(const FilterList& source);
    // Same count and, position by position, the same kind and settings.
    static bool equals(const FilterList& a, const FilterList& b);
    // Grows rect by every filter in order, each fed the one before's
    // output; multiplier scales the pixel growth (the sample factor).
    void grow(SRECT& rect, int32_t multiplier, const FilterScale& scale) const;
    // Deletes every record, front to back.
    void deleteAll();

    // A new legacy Array into result (counted) of one filter object per
    // record, in order: each is constructed by its record's class path from
    // the scope, as script would construct it, then takes the record's
    // settings; a record whose class the scope does not reach gives no
    // element. result stays when no array can be made.
    void toLegacyArray(LegacyPlayer& player, ScriptThread* scope, ScriptAtom* result) const;
    // Replaces the records by copies of the records of the array's legacy
    // filter objects, in order, skipping every other element. False, and
    // the list unchanged, when value is not an object.
    bool fromLegacyArray(LegacyPlayer& player, ScriptAtom value);

    FilterRecord* head = nullptr;
    FilterRecord* tail = nullptr;
    int32_t count = 0;
};

} // namespace player
