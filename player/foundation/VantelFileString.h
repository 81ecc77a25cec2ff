// The player's file-path string. A path is needed in UTF-8 (the player's own
// text), UTF-16 (platform file services) and the native single-byte code
// page (legacy content); one master form is kept and the other two are made
// on first use and cached until the value changes. A value object: copies
// copy every form present.
#pragma once

#include <cstdint>

namespace qvmplus {
class String;
}

namespace player {

class VantelFileString {
public:
    // The empty path, UTF-8 master.
    VantelFileString();
    explicit VantelFileString(qvmplus::String* s);
    VantelFileString(const VantelFileString& other);
    VantelFileString& operator=(const VantelFileString& other);
    ~VantelFileString() { clear(); }

    // s must not be null.
    static VantelFileString fromUtf8(const char* s);
    // a + b in the UTF-8 forms (utf8IsMaster 1) or the native forms.
    static VantelFileString concatConstruct(const VantelFileString& a, const VantelFileString& b,
                                            int utf8IsMaster);

    void assignUtf8(const char* s);
    void assignScriptString(qvmplus::String* s);
    // The UTF-8 master is made from the units; they are not kept.
    void assignUtf16(const char16_t* units);
    void setEmpty() { assignUtf8(""); }
    // Replaces the master form's text, keeping which form is master.
    void setMasterText(const char* s);
    // Frees every form; all three become null.
    void clear();

    // The forms, made on first use. utf16 is null for a text that decodes
    // to nothing (and is tried again on the next call).
    const char* utf8();
    const char* nativeForm();
    const char16_t* utf16();
    // The writable buffer of the master form (never the shared empty text).
    char* masterBuffer();
    bool isEmpty() const;
    bool utf8IsMaster() const { return utf8IsMaster_ != 0; }
    bool equals(VantelFileString& other);

    // Path building; the separator is "/".
    void append(VantelFileString& other);
    void prepend(VantelFileString& other);
    // 0 without a change when c <= 0 or the path already ends with c;
    // otherwise appends c and returns 1 (an empty path becomes "/").
    int ensureTrailingChar(int c);
    void appendPathComponent(VantelFileString& other);
    void appendPathText(const char* utf8);
    // Splits at the last "/" of the master form: the receiver keeps what is
    // before it, lastOut (first given a full copy of the receiver) what is
    // after it. False without a "/", and nothing changes.
    bool splitLast(VantelFileString* lastOut);

    // The cached forms as they are, for tests of the caching.
    const char* cachedUtf8() const { return utf8Form_; }
    const char* cachedNative() const { return nativeForm_; }
    const char16_t* cachedUtf16() const { return utf16Form_; }
    // The shared empty constant used as the UTF-8 form of an empty path.
    static const char* sharedEmpty();

private:
    void copyFields(const VantelFileString& other);
    char* masterText() const { return utf8IsMaster_ ? utf8Form_ : nativeForm_; }

    char* nativeForm_ = nullptr;
    char* utf8Form_ = nullptr;
    char16_t* utf16Form_ = nullptr;
    int utf8IsMaster_ = 1;
};

} // namespace player
