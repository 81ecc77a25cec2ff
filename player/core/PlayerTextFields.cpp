// The text-field side of the player: what RichEdit asks of the player
// answered from the player's state; the longer answers (events, views,
// images, bound variables) are in CoreTextFields.cpp.
#include "player/core/PlayerTextFields.h"

#include "player/core/CorePlayer.h"

namespace player {

bool PlayerTextFields::fieldsUseFloatMatrices() const {
    return player_.displayHost().usesFloatMatrices();
}

int32_t PlayerTextFields::fieldsRootContentVersion() const {
    return player_.rootContentVersion();
}

void PlayerTextFields::markContentDamaged() {
    player_.quitting().flagContentError();
}

bool PlayerTextFields::isFieldLeadByte(uint8_t byte) {
    return player_.quality().isDbcsLeadByte(byte);
}

bool PlayerTextFields::fieldsSystemCodePageDoubleByte() {
    return player_.quality().isDbcsSystemEncoding();
}

richtext::DeviceFontHost* PlayerTextFields::deviceFontHost() {
    return player_.deviceFontHost();
}

void PlayerTextFields::fieldSpan(const char* name, bool begin) {
    if (begin)
        player_.tracing().beginSpan(name, 0);
    else
        player_.tracing().endSpan(name);
}

int32_t PlayerTextFields::fieldsApiLevel() const {
    return player_.application().apiLevel();
}

double PlayerTextFields::fieldsTimeMs() {
    return double(player_.clockMs());
}

} // namespace player
