// What the platform player makes for content's stage planes
// (PlayerContexts3D::setPlatform): the driver context of a 3D request and
// the web view of a StageWebView. The defaults are a platform with neither:
// no context (with a retry while there is no view yet) and no web view.
#pragma once

#include <cstdint>

namespace qvmplus {
class CoreWebViewClient;
class PlatformWebView;
class QvmCore;
} // namespace qvmplus

namespace player {

class Context3DCore;
class View;

class Context3DHost {
public:
    virtual ~Context3DHost() = default;
    // The defaults, shared by every player that was given none.
    static Context3DHost& none() {
        // Never destroyed: a player torn down during the process's exit may
        // still ask it.
        static Context3DHost& host = *new Context3DHost;
        return host;
    }

    // The driver context of a 3D request of view (render mode and profile
    // numbers of the request) for the Zeziz3A of index; null when the
    // platform has none. Without a view retry is set: ask again next frame.
    virtual Context3DCore* createContext3D(View* view, int32_t renderMode, int32_t profile, int32_t* retry,
                                           int32_t index) {
        (void)renderMode, (void)profile, (void)index;
        if (retry) *retry = view ? 0 : 1;
        return nullptr;
    }
    // The platform's web view of a StageWebView, reporting to client; null
    // when the platform has none.
    virtual qvmplus::PlatformWebView* createWebView(qvmplus::QvmCore* core,
                                                    qvmplus::CoreWebViewClient* client, bool useNative) {
        (void)core, (void)client, (void)useNative;
        return nullptr;
    }
};

} // namespace player
