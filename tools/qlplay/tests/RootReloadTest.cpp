// Script movies loaded over the root one after another, the shell's way
// (the root timeline given new content) and content's (a load into level
// 0): each shows and runs its own script from its own first frame, in a
// domain of its own, and nothing of the movie it replaced (its frames, a
// listener it left on the stage, its timer) runs on or reaches it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/core/PlayerLoading.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/legacy/ScriptAtom.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "qlplay_root_reload_block.h"
#include "runner/ContentRunner.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qlplay/host/ContentFileWriter.h"
#include "tools/qlplay/tests/CapturedText.h"

namespace player {
namespace {

namespace fs = std::filesystem;
using qlplay_tests::takeText;

struct Movie {
    std::string file;
    std::string documentClass;
    std::string name;
    uint32_t shown;
};

TEST(RootReloadTest, EachScriptMovieLoadedOverTheRootRunsItsOwnScriptFromItsFirstFrame) {
    const fs::path directory = nimbra::testing::scratchFolderPath("root-reload");
    fs::create_directories(directory);
    // The third is the first's class again, in a file of its own.
    const Movie movies[] = {{"first.qvf", "FirstRoot", "first", 0xFFCC2020},
                            {"second.qvf", "SecondRoot", "second", 0xFF20CC20},
                            {"third.qvf", "FirstRoot", "first", 0xFFCC2020}};
    for (const Movie& movie : movies) {
        ContentFileOptions options;
        options.documentClass = movie.documentClass;
        options.width = 40;
        options.height = 30;
        std::string error;
        ASSERT_TRUE(ContentFileWriter::write(qvmplus::aot::qlplay_root_reload_block::blockReference, options,
                                             (directory / movie.file).string(), error))
            << error;
    }
    // What a movie traces as it is made and plays its first four frames.
    auto played = [](const Movie& movie) {
        std::string text = movie.name + " made 1, before it none, 1 on the stage, the root true, from " +
                           movie.file + "\n" + movie.name + " caught 2066, stack trace null\n";
        for (int i = 0; i < 4; ++i) text += movie.name + " frame " + std::to_string(i) + "\n";
        return text;
    };
    for (const bool byContent : {false, true}) {
        SCOPED_TRACE(byContent ? "into level 0" : "the root timeline's new content");
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        {
            // Every allocation collects: what the replaced movie leaves must
            // not be read once it is freed.
            ContentRunOptions options;
            options.collectAlways = true;
            ContentSession session(qvmplus::aot::qlplay_root_reload_block::blockInfo, options, out, err);
            ASSERT_TRUE(session.open((directory / movies[0].file).string(), err));
            // Frames until the movie traced its fourth (at most eight).
            auto play = [&](const Movie& movie) {
                std::string seen;
                const std::string last = movie.name + " frame 3\n";
                for (int i = 0; i < 8 && seen.find(last) == std::string::npos; ++i) {
                    EXPECT_TRUE(session.playFrame());
                    seen += takeText(out);
                }
                return seen;
            };
            auto shown = [&] {
                return reinterpret_cast<const uint32_t*>(
                    session.view()->context()->frontSurface()->storageRow(10))[10];
            };
            EXPECT_EQ(play(movies[0]), played(movies[0]));
            EXPECT_EQ(shown(), movies[0].shown);
            for (const Movie* movie = movies + 1; movie != std::end(movies); ++movie) {
                SCOPED_TRACE(movie->file);
                const std::string url = "file://" + (directory / movie->file).string();
                HeadlessPlayer* player = session.player();
                enterPlayer(*player, [&] {
                    if (byContent) {
                        std::unique_ptr<RequestRecord> record;
                        const ScriptAtom level = ScriptAtom::fromInt(0, player->legacyCollector());
                        EXPECT_NE(player->loading().loadUrl(url, level, 0, record), nullptr);
                    } else {
                        player->loading().loadMovie(url);
                    }
                });
                EXPECT_EQ(play(*movie), played(*movie));
                EXPECT_EQ(shown(), movie->shown);
            }
            // The last movie's timer and frames go on alone.
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(session.playFrame());
            EXPECT_EQ(takeText(out), "first frame 4\nfirst frame 5\nfirst frame 6\nfirst frame 7\n");
            EXPECT_EQ(session.errorReports(), 0);
        }
        EXPECT_EQ(takeText(err), "");
        std::fclose(out);
        std::fclose(err);
    }
    fs::remove_all(directory);
}

} // namespace
} // namespace player
