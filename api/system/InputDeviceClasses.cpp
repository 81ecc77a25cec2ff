#include "api/system/InputDeviceClasses.h"

#include <iterator>

#include "api/system/MouseCursorService.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerStageInterface.h"
#include "player/core/PlayerViews.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::CorePlayer* playerOf(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    return core ? core->player() : nullptr;
}

void showMouseOf(ClassClosure* cls, bool show) {
    if (player::CorePlayer* player = playerOf(cls)) viewsOf(*player).showMouse(show);
}

// The player as the cursor service's platform.
class PlayerCursor : public CursorPlatform {
public:
    explicit PlayerCursor(player::CorePlayer* player) : player_(player) {}
    bool supportsCursor() const override {
        return player_ && viewsOf(*player_).platformViews().supportsCursor();
    }
    void setCursorKind(int32_t kind) override { stageInterfaceOf(*player_).setCursorKind(kind); }

private:
    player::CorePlayer* player_;
};

// The names by kind.
constexpr const char* kCursorNames[] = {"auto", "arrow", "button", "hand", "ibeam"};

} // namespace

MouseClass::MouseClass(VTable* cvtable) : ClassClosure(cvtable, player::refuseScriptInstance) {
    makePlainPrototype();
}

void MouseClass::hide() {
    showMouseOf(this, false);
}

void MouseClass::show() {
    showMouseOf(this, true);
}

bool MouseClass::get_supportsCursor() {
    PlayerCursor platform(playerOf(this));
    return MouseCursorService(&platform).supportsCursor();
}

String* MouseClass::get_cursor() {
    player::CorePlayer* player = playerOf(this);
    if (!player || !viewsOf(*player).platformViews().supportsCursor()) return nullptr;
    int32_t kind = stageInterfaceOf(*player).cursorKind();
    if (kind < 0 || kind >= int32_t(std::size(kCursorNames))) {
        kind = MouseCursorService::kAuto;
        stageInterfaceOf(*player).setCursorKind(kind);
    }
    return core()->internStaticLatin1(kCursorNames[kind]);
}

void MouseClass::set_cursor(String* name) {
    PlayerCursor platform(playerOf(this));
    MouseCursorService service(&platform);
    const int32_t error = service.setCursor(name ? UTF8StringCopy(name).c_str() : nullptr);
    if (error == 0) return;
    String* argument = core()->internStaticLatin1(MouseCursorService::kArgumentName);
    toplevel()->raiseOfClassIndex(error == kParameterMustBeNonNullError ? Toplevel::kClassTypeError
                                                                        : Toplevel::kClassArgumentError,
                                  error, argument);
}

} // namespace qvmplus
