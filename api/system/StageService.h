// What a stage asks the platform: its display state and the change of it,
// the full-screen size by the view's aspect setting, whether full screen is
// allowed and whether the view renders through the GPU, and whether the
// stage can turn with the device. The player's component factory makes one
// for each stage (from the stage's display list) and one for the Stage
// class (from the player alone); IOSStageService is this platform's.
#pragma once

#include <cstdint>

namespace player {

class CorePlayer;
class DisplayList;
class SecurityContext;
class View;

class StageService {
public:
    enum DisplayState : int32_t { kNormal = 0, kFullScreen = 1, kFullScreenInteractive = 2 };
    static constexpr int32_t kFullScreenRefused = 2152;

    // list is null for the class's service.
    StageService(DisplayList* list, CorePlayer* player) : list_(list), player_(player) {}
    virtual ~StageService() = default;
    StageService(const StageService&) = delete;
    StageService& operator=(const StageService&) = delete;

    // Whether the platform turns the stage with the device: not by
    // default; IOSStageService does.
    virtual bool supportsOrientationChange() const;
    int32_t displayState() const;
    // 0, or 2152 when the state is refused: always while the player
    // forbids full screen; full screen only where the player allows it,
    // the administrator settings do not disable it for the caller and the
    // caller is privileged (a user's action).
    int32_t setDisplayState(int32_t state, SecurityContext* caller);
    // The view's pixels over the stage's scale, by the view's aspect
    // setting: as they are (0), the smaller side across (portrait, 1), the
    // larger (landscape, 2), else 0.
    uint32_t fullScreenWidth() const { return fullScreenSize(0); }
    uint32_t fullScreenHeight() const { return fullScreenSize(1); }
    bool allowsFullScreen(const SecurityContext* caller) const;
    bool allowsFullScreenInteractive(const SecurityContext* caller) const;
    bool wmodeGPU() const;

protected:
    View* view() const;
    uint32_t fullScreenSize(int selector) const;

    DisplayList* list_;
    CorePlayer* player_;
};

class IOSStageService : public StageService {
public:
    using StageService::StageService;
    bool supportsOrientationChange() const override { return true; }
};

} // namespace player
