// The TextRenderer settings of content files as both script machines see
// them: the anti-alias type and the maximum level kept by the root content
// file, the display mode (always "crt"), and the advanced anti-aliasing
// tables a content file sets for its fonts. The legacy TextRenderer
// classes (2150 and 2151) reach them through one native handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class CorePlayer;
class ScriptPlayer;

class TextRendererSettings {
public:
    // Script error of a table element that is no CSMSettings.
    static constexpr int32_t kNotCsmSettingsError = 2005;

    // "on" for 1, "default" for 999, "off" for anything else (root file).
    static const char* antiAliasType(CorePlayer& player);
    // "on" stores 1, "default" 999, any other text 0; into file, or the root
    // file when file is null.
    static void setAntiAliasType(CorePlayer& player, ScriptPlayer* file, const std::string& value);
    static int32_t maxLevel(CorePlayer& player);
    // 3, 4 or 7 different from the stored value: stored, and the root
    // file's root node invalidated (true); anything else is ignored.
    static bool setMaxLevel(CorePlayer& player, double value);
    static const char* displayMode() { return "crt"; }
    // The legacy setter: the mode stays 0 and every text node of every
    // display list is invalidated.
    static void setLegacyDisplayMode(CorePlayer& player);
    // Marks every text node of every display list changed, so that text is
    // drawn again under new settings or tables.
    static void invalidateText(CorePlayer& player);

    // One element of a table set from compiled script.
    struct Element {
        bool isCsmSettings = true;
        double fontSize = 0, insideCutoff = 0, outsideCutoff = 0;
    };
    // Refills file's table for name and style with the elements (sizes in
    // pixels). 2005 before any change when an element is no CSMSettings;
    // 0 otherwise. No elements (null): nothing but the font's table reset.
    static int32_t setAdvancedAntiAliasingTable(ScriptPlayer& file, const std::string& name, int32_t style,
                                                int32_t colorType, const std::vector<Element>* elements);
    // Installs the handler of the legacy classes 2150 and 2151 (done at
    // start-up; true when it is installed).
    static bool registerLegacyNatives();
    // The style words "normal", "bold", "italic", "bolditalic" as 0 to 3.
    static int32_t styleOf(const std::string& text);
};

} // namespace player
