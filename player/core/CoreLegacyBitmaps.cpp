// What the legacy BitmapData and filter natives ask of the player: its
// bitmaps' render host and size rule, temporary surfaces of the view, the
// bitmaps content files export, the sample factor of draws and the
// debugger's line for a refused draw. The natives' rows (and the Color
// row) are filled here, before any player exists.
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/PlayerLegacyBitmaps.h"
#include "player/core/View.h"
#include "player/core/legacy/LegacyColorNatives.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/legacy/natives/LegacyBitmapNatives.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"

namespace player {

namespace {
[[maybe_unused]] const bool kLegacyBitmapRows =
    legacyBitmapNativesRegistered() && legacyColorNativesRegistered() &&
    legacyTextSnapshotNativesRegistered() && legacyStageNativesRegistered() &&
    legacyInputNativesRegistered() && legacyTextFormatNativesRegistered() && legacyLoadNativesRegistered() &&
    legacyStyleSheetNativesRegistered() && legacyTextFieldNativesRegistered() &&
    legacyMovieClipNativesRegistered() && legacyDrawingNativesRegistered() && legacyButtonNativesRegistered();
} // namespace

RenderHost* PlayerLegacyBitmaps::legacyBitmapRenderHost() {
    return bitmapHostOf(&player_);
}

bool PlayerLegacyBitmaps::canAllocateBitmap(int32_t width, int32_t height) {
    RenderHost* host = bitmapHostOf(&player_);
    return host && host->isBitmapSizeAllowed(width, height);
}

BitmapSurface* PlayerLegacyBitmaps::createViewSurface(int32_t width, int32_t height, int32_t format,
                                                      uint32_t flags) {
    if (View* view = PlayerViews::viewOf(player_.stageDisplayList()))
        return view->createSurface(width, height, format, flags);
    // Headless without a view: memory surfaces of the bitmaps' host.
    RenderHost* host = bitmapHostOf(&player_);
    return host ? host->createSurface(width, height, format, flags) : nullptr;
}

BitmapDataCore* PlayerLegacyBitmaps::exportedBitmap(ScriptThread* scope, const char* linkageName) {
    CharacterRecord* record = scope && linkageName ? scope->findExport(linkageName) : nullptr;
    if (!record || record->kind != kBitmapChar || !record->bitmap) return nullptr;
    return BitmapDataCore::fromSymbol(bitmapHostOf(&player_), BitmapTagRecord{},
                                      *static_cast<SBitmapCore*>(record->bitmap));
}

int32_t PlayerLegacyBitmaps::drawSampleFactor(ScriptThread* scope) {
    DisplayList* list = scope && scope->displayList() ? scope->displayList() : player_.stageDisplayList();
    return DisplayList::sampleFactor(list, &player_.displayHost());
}

void PlayerLegacyBitmaps::reportRefusedDraw(int32_t kind, const std::string& url,
                                            const std::string& callerUrl) {
    player_.tracing().debuggerUrlEvent(kind, url, callerUrl);
}

} // namespace player
