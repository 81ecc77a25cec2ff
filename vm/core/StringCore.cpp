#include "vm/core/StringCore.h"

#include "vm/core/String.h"

namespace qvmplus {

namespace {
// The text of the one-character strings.
constexpr char kAsciiCodes[128] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,
    38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,
    57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};
}  // namespace

StringCore::StringCore(HXgc::GC* gc) : gc_(gc), root_(gc, &shared_, sizeof(shared_)) { gc->core = this; }

StringCore::~StringCore() {
    if (ownsShared_ && shared_.empty) {
        HXgc::RCObject::decrementRef(shared_.empty);
        for (String* s : shared_.chars) HXgc::RCObject::decrementRef(s);
    }
    if (gc_->core == this) gc_->core = nullptr;
}

void StringCore::initSharedStrings() {
    if (shared_.empty) return;
    String* empty = String::createStaticView(gc_, "", 0, String::k8, true);
    HXgc::RCObject::incrementRef(empty);
    for (int i = 0; i < 128; ++i) {
        shared_.chars[i] = String::createStaticView(gc_, &kAsciiCodes[i], 1, String::k8, true);
        HXgc::RCObject::incrementRef(shared_.chars[i]);
    }
    shared_.empty = empty;
    ownsShared_ = true;
}

void StringCore::adoptSharedStrings(String* empty, String* const* chars) {
    for (int i = 0; i < 128; ++i) shared_.chars[i] = chars[i];
    shared_.empty = empty;
    ownsShared_ = false;
}

void StringCore::dropSharedStrings() {
    shared_ = Shared();
    ownsShared_ = false;
}

}  // namespace qvmplus
