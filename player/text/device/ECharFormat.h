// The character format of a run of text (font, link, style bits, colour,
// size, letter spacing and three cached metrics) and the font object it
// owns. Formats are plain values: copied, compared and interned by value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/geometry/ColorTransform.h"

namespace hostuikit {
class Font;
}

namespace player::richtext {

class ECharFormat;
class EDevice;

// The font of a character format: the name set by old content (bytes in
// the system code page) or by newer content (UTF-8).
class EFont {
public:
    static constexpr size_t kMaxNameBytes = 127;
    // Content of this version and earlier names fonts in the code page.
    static constexpr int32_t kLastLegacyNameVersion = 5;

    explicit EFont(ECharFormat* owner) : owner_(owner) {}
    virtual ~EFont() = default;
    EFont(const EFont&) = delete;
    EFont& operator=(const EFont&) = delete;

    void release() { delete this; }
    virtual void setName(const std::string& name, int32_t version) = 0;
    virtual void copyFrom(const EFont& other) = 0;
    // Forgets the platform font resolved for the names.
    virtual void resetPlatformFont() = 0;

    const std::string& legacyName() const { return legacyName_; }
    const std::string& name() const { return name_; }
    // The name that content of version uses.
    const std::string& nameFor(int32_t version) const {
        return version <= kLastLegacyNameVersion ? legacyName_ : name_;
    }
    ECharFormat* owner() const { return owner_; }
    // Exact byte comparison of both names.
    bool equals(const EFont& other) const { return legacyName_ == other.legacyName_ && name_ == other.name_; }

protected:
    // Both names emptied, then name (cut to 127 bytes) stored as the
    // version names it.
    void setBaseName(const std::string& name, int32_t version);
    void copyNames(const EFont& other) {
        legacyName_ = other.legacyName_;
        name_ = other.name_;
    }

private:
    ECharFormat* owner_;
    std::string legacyName_;
    std::string name_;
};

// The device font of a character format. It resolves its names to a
// platform font on first use and keeps that handle until a name changes.
class PlatformEFont final : public EFont {
public:
    explicit PlatformEFont(ECharFormat* owner) : EFont(owner) {}
    void setName(const std::string& name, int32_t version) override {
        resetPlatformFont();
        setBaseName(name, version);
    }
    void copyFrom(const EFont& other) override {
        copyNames(other);
        resetPlatformFont();
    }
    void resetPlatformFont() override { setCachedFont(nullptr, 0); }
    // Replaces the chosen font, recording the owner's flags it was chosen
    // for; the owner's metrics are measured again.
    void setCachedFont(std::shared_ptr<hostuikit::Font> font, uint32_t style);

    // The device font chosen for the owner's names and style; null until
    // one is chosen.
    std::shared_ptr<hostuikit::Font> cachedFont;
    uint32_t cachedStyle = 0;
};

class ECharFormat {
public:
    // Style bits of flags.
    static constexpr uint32_t kBold = 0x1;
    static constexpr uint32_t kItalic = 0x2;
    static constexpr uint32_t kUnderline = 0x8;
    static constexpr uint32_t kDoubleByteFont = 0x40;
    static constexpr uint32_t kKerning = 0x100;
    // Bookkeeping: ascent, descent and midHeight are valid. Ignored by both
    // comparisons.
    static constexpr uint32_t kMetricsCached = 0x4000;
    static constexpr size_t kTargetSize = 32;
    // URLs of content before version 8 keep this many bytes.
    static constexpr size_t kLegacyUrlBytes = 128;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000;

    ECharFormat();
    ECharFormat(const ECharFormat& other);
    ECharFormat& operator=(const ECharFormat& other) {
        assign(other);
        return *this;
    }
    ~ECharFormat();

    // Copies every field of other, cached metrics included; the font copies
    // the other font's names.
    void assign(const ECharFormat& other);
    void invalidateMetrics();
    // Unless unlimited, the URL keeps its first 128 bytes.
    void setUrl(const std::string& text, bool unlimited);
    // At most 31 characters are kept.
    void setTarget(const std::string& text);
    void setFontName(const std::string& name, int32_t version);
    void setImageMarkup(const std::string& text) { imageMarkup = text; }
    // The initial format of a field: name, size, flags and colour; no link,
    // no image, metrics not cached.
    void setup(const std::string& name, int32_t size, uint32_t flags, SRGB color, int32_t version);
    // Full equality, for interning: fonts, targets ignoring case, URL and
    // image markup exactly, size, flags without bit 14, colour, spacing.
    bool equals(const ECharFormat& other) const;
    // The same without target, URL and image markup.
    bool sameAppearance(const ECharFormat& other) const;
    // Computes the three metrics through device unless they are cached.
    void ensureMetrics(EDevice& device, int32_t version);

    const char* target() const { return target_; }
    EFont& font() const { return *font_; }

    std::string url;
    std::string imageMarkup;
    uint32_t flags = 0;
    SRGB color{kOpaqueBlack};
    // The font height in twips, negated (12 points is -240); -1 when unset.
    int32_t size = -1;
    // Extra advance after each character, twips.
    int32_t letterSpacing = 0;
    // Cached metrics in layout units; -1 when not cached.
    int32_t ascent = -1;
    int32_t descent = -1;
    int32_t midHeight = -1;

private:
    void copyTarget(const char* text, size_t length);

    EFont* font_;
    char target_[kTargetSize] = {};
};

} // namespace player::richtext
