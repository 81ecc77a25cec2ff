#include "player/fonts/engine/BaseTable.h"

namespace fonts {

int32_t readBaseCoordinate(FontAllocator*, int32_t* err, TableStream* s, uint32_t scriptTag,
                           uint32_t baselineTag, bool vertical, int32_t* value) {
    constexpr uint32_t kDflt = fontTag('D', 'F', 'L', 'T');
    *value = 0;
    if (!s) {
        setFontError(err, FontErrorCode::BaseNoStream);
        return 0;
    }
    if (readU16(s, err, 0) != 1) {
        setFontError(err, FontErrorCode::BaseVersion);
        return 0;
    }
    int64_t axis = readU16(s, err, vertical ? 6 : 4);
    if (axis == 0 || *err != 0) return 0;
    int64_t tagList = readU16(s, err, axis), scriptList = readU16(s, err, axis + 2);
    if (tagList == 0 || scriptList == 0 || *err != 0) return 0;
    tagList += axis;
    scriptList += axis;
    uint32_t tags = readU16(s, err, tagList);
    int64_t index = -1;
    for (uint32_t i = 0; i < tags && *err == 0; ++i) {
        if (readU32(s, err, tagList + 2 + 4 * int64_t(i)) == baselineTag) {
            index = i;
            break;
        }
    }
    if (index < 0 || *err != 0) return 0;
    uint32_t scripts = readU16(s, err, scriptList);
    int64_t script = -1, fallback = -1;
    for (uint32_t i = 0; i < scripts && *err == 0; ++i) {
        int64_t record = scriptList + 2 + 6 * int64_t(i);
        uint32_t tag = readU32(s, err, record);
        if (tag == scriptTag || scriptTag == kDflt) {
            script = record;
            break;
        }
        if (tag == kDflt && fallback < 0) fallback = record;
    }
    if (script < 0) script = fallback;
    if (script < 0 || *err != 0) return 0;
    int64_t scriptTable = scriptList + readU16(s, err, script + 4);
    int64_t values = readU16(s, err, scriptTable);
    if (values == 0 || *err != 0) return 0;
    values += scriptTable;
    int64_t coord = readU16(s, err, values + 4 + 2 * index);
    if (*err != 0) return 0;
    if (coord == 0) {
        setFontError(err, FontErrorCode::BaseNoCoordinate);
        return 0;
    }
    coord += values;
    uint32_t format = readU16(s, err, coord);
    if (format < 1 || format > 3) {
        setFontError(err, FontErrorCode::BaseCoordinateFormat);
        return 1;
    }
    *value = readS16(s, err, coord + 2);
    return 1;
}

} // namespace fonts
