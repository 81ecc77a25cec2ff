// The application framework's font: a device font at a point size, by
// name (what the graphics stand-in opens for that name) or the system
// font (a configured family), with its line metrics; and the device's
// font family names, as the framework lists them for applications (the
// families of the installed fonts through the graphics stand-in, each at
// most 256 UTF-8 bytes, the private families whose names begin with "."
// left out).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hostcg {
class Font;
}

namespace hostuikit {

class Font {
public:
    static constexpr size_t kMaxFamilyNameBytes = 256;
    // The family of the system font.
    static constexpr const char* kSystemFamily = "Helvetica";
    // Sorted, each once.
    static std::vector<std::string> familyNames();
    // The font names of a family, in the order the device lists them.
    static std::vector<std::string> fontNamesForFamilyName(std::string_view family);

    // Null for a name that is not valid UTF-8, that no device font has, or
    // a size that is not a positive finite number.
    static std::shared_ptr<Font> fontWithName(std::string_view name, float pointSize);
    static std::shared_ptr<Font> systemFontOfSize(float pointSize);
    static bool isValidUtf8(std::string_view text);

    // The name the font was asked for, and the PostScript name of the font.
    const std::string& name() const { return name_; }
    const std::string& fontName() const;
    float pointSize() const { return pointSize_; }
    // The line metrics at the point size (descender negative below the
    // baseline), from the font's horizontal header.
    float ascender() const { return ascender_; }
    float descender() const { return descender_; }

    Font(std::string name, std::shared_ptr<hostcg::Font> font, float pointSize);

private:
    std::string name_;
    std::shared_ptr<hostcg::Font> cgFont_;
    float pointSize_;
    float ascender_ = 0, descender_ = 0;
};

} // namespace hostuikit
