// Cached surfaces that no frame draws any more are purged by age: a page of
// cached sprites made every 20 frames and dropped from the stage (script
// keeps it) over 600 frames holds no more surface memory than the pages
// drawn within the age limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "player/core/SurfaceMemory.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "qlplay_pages_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace player {
namespace {

TEST(SurfaceMemoryTest, DroppedPagesOfCachedSpritesArePurgedByAge) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cached-pages-" + std::to_string(::getpid()) + ".qvf"))
            .string();
    ContentFileOptions options;
    options.width = 320;
    options.height = 240;
    std::string error;
    ASSERT_TRUE(
        ContentFileWriter::write(qvmplus::aot::qlplay_pages_block::blockReference, options, path, error))
        << error;
    FILE* out = std::tmpfile();
    {
        ContentSession session(qvmplus::aot::qlplay_pages_block::blockInfo, ContentRunOptions{}, out, out);
        ASSERT_TRUE(session.open(path, out));
        std::unique_ptr<HeadlessView> view;
        session.player()->enterPlayer([&] {
            view = std::make_unique<HeadlessView>(session.player(), ViewSize{320, 240});
        });
        const SurfaceMemory& memory = session.player()->surfaceMemory();
        int64_t page = 0, most = 0;
        int32_t mostSurfaces = 0;
        for (int32_t frame = 1; frame <= 600; ++frame) {
            ASSERT_TRUE(session.playFrame());
            // The first page alone: what one page of twelve surfaces holds.
            if (frame == 2) page = memory.bytes();
            most = std::max(most, memory.bytes());
            mostSurfaces = std::max(mostSurfaces, memory.count());
        }
        EXPECT_EQ(session.errorReports(), 0);
        ASSERT_GT(page, 0) << "the page's sprites drew through no surfaces";
        // 30 pages were made; those dropped more than the age limit ago
        // are gone. Drawn within the limit: the pages of its 300 frames and
        // the one shown when it began.
        const int64_t withinLimit = int64_t(SurfaceMemory::kMaxAge / 20 + 2);
        EXPECT_LE(most, withinLimit * page) << "surface memory grew past the pages of the age limit";
        EXPECT_LE(mostSurfaces, int32_t(withinLimit * 12));
        EXPECT_GE(memory.bytes(), page) << "the shown page lost its surfaces";
        session.player()->enterPlayer([&] { view.reset(); });
    }
    std::fclose(out);
    std::filesystem::remove(path);
}

} // namespace
} // namespace player
