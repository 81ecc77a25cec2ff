// Cached surfaces that no frame draws any more are purged by age: a page of
// cached sprites made every 20 frames and dropped from the stage (script
// keeps it) over 600 frames holds no more surface memory than the pages
// drawn within the age limit; so do the text surfaces of pages of text
// fields, and a page of purged fields shown again draws anew.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/core/SurfaceMemory.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "qlplay_field_pages_block.h"
#include "qlplay_pages_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace player {
namespace {

struct PagesSeen {
    int64_t page = 0; // what the first page holds at frame 2
    int64_t most = 0;
    int32_t mostSurfaces = 0;
    int64_t last = 0;
    int32_t errors = 0;
    // The entries at frames 585 and 595.
    int32_t before = 0, after = 0;
};

// Plays a block that shows a new page of twelve every 20 frames for 600
// frames, measuring the surface memory of one purpose (0: all).
PagesSeen playPages(const qvmplus::AotBlockInfo& block, const uint8_t* reference, const char* name,
                    int32_t purpose) {
    PagesSeen seen;
    const std::string path = (std::filesystem::temp_directory_path() /
                              (std::string(name) + "-" + std::to_string(::getpid()) + ".qvf"))
                                 .string();
    ContentFileOptions options;
    options.width = 320;
    options.height = 240;
    std::string error;
    EXPECT_TRUE(ContentFileWriter::write(reference, options, path, error)) << error;
    FILE* out = std::tmpfile();
    {
        ContentSession session(block, ContentRunOptions{}, out, out);
        EXPECT_TRUE(session.open(path, out));
        std::unique_ptr<HeadlessView> view;
        enterPlayer(*session.player(), [&] {
            view = std::make_unique<HeadlessView>(session.player(), ViewSize{320, 240});
        });
        const SurfaceMemory& memory = session.player()->surfaceMemory();
        for (int32_t frame = 1; frame <= 600; ++frame) {
            if (!session.playFrame()) {
                ADD_FAILURE() << "frame " << frame << " did not play";
                break;
            }
            if (frame == 2) seen.page = memory.bytes(purpose);
            seen.most = std::max(seen.most, memory.bytes(purpose));
            seen.mostSurfaces = std::max(seen.mostSurfaces, memory.count(purpose));
            if (frame == 585) seen.before = memory.count(purpose);
            if (frame == 595) seen.after = memory.count(purpose);
        }
        seen.last = memory.bytes(purpose);
        seen.errors = session.errorReports();
        enterPlayer(*session.player(), [&] { view.reset(); });
    }
    std::fclose(out);
    std::filesystem::remove(path);
    return seen;
}

// 30 pages were made; those left more than the age limit ago are gone.
// Drawn within the limit: the pages of its 300 frames and the one shown
// when it began.
constexpr int64_t kPagesWithinLimit = int64_t(SurfaceMemory::kMaxAge / 20 + 2);

// The page's surfaces were there, no more than the pages of the age limit
// ever held surfaces at once, and the page shown at the end kept its own.
void expectPurgedByAge(const PagesSeen& seen) {
    EXPECT_EQ(seen.errors, 0);
    ASSERT_GT(seen.page, 0) << "the page drew through no surfaces";
    EXPECT_LE(seen.most, kPagesWithinLimit * seen.page)
        << "surface memory grew past the pages of the age limit";
    EXPECT_LE(seen.mostSurfaces, int32_t(kPagesWithinLimit * 12));
    EXPECT_GE(seen.last, seen.page) << "the shown page lost its surfaces";
}

TEST(SurfaceMemoryTest, DroppedPagesOfCachedSpritesArePurgedByAge) {
    expectPurgedByAge(playPages(qvmplus::aot::qlplay_pages_block::blockInfo,
                                qvmplus::aot::qlplay_pages_block::blockReference, "cached-pages", 0));
}

TEST(SurfaceMemoryTest, TextSurfacesOfDroppedFieldsArePurgedByAge) {
    const PagesSeen seen = playPages(qvmplus::aot::qlplay_field_pages_block::blockInfo,
                                     qvmplus::aot::qlplay_field_pages_block::blockReference, "field-pages",
                                     SurfaceOwnerTag::kTextSurface);
    expectPurgedByAge(seen);
    // No page is purged between frames 582 and 600: what the first page,
    // purged long ago and shown again at frame 590, adds.
    EXPECT_EQ(seen.after - seen.before, 12) << "the fields shown again drew no surfaces of their own";
}

} // namespace
} // namespace player
