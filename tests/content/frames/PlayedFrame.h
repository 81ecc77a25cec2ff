// The fixture of the frame checks: content played headless in a view of
// the stage's size, its last frame read back from the PNG file the view
// wrote and checked to be the picture the view shows.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/tests/FrameImage.h"
#include "runner/ContentRunner.h"
#include "tests/support/ExpectedOutput.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace player {

namespace fs = std::filesystem;

inline std::string contentsOfStream(FILE* f) {
    return nimbra::expected::streamText(f);
}

class PlayedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/nimbra-played-frames-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        directory = name;
        traces = std::tmpfile();
        errors = std::tmpfile();
        ASSERT_TRUE(traces && errors);
    }
    void TearDown() override {
        if (traces) std::fclose(traces);
        if (errors) std::fclose(errors);
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    // Plays the block's content of the size given (with the assets given)
    // for two frames in the session's view (the stage's size) writing each
    // frame as a PNG file, and answers the last file written, checked to be
    // the picture the view shows.
    FrameImage playAndShow(const uint8_t* blockReference, const qvmplus::AotBlockInfo& blockInfo,
                           int32_t width, int32_t height,
                           const std::vector<ContentFileOptions::Asset>& assets = {}) {
        FrameImage shown;
        ContentFileOptions content;
        content.width = width;
        content.height = height;
        content.assets = assets;
        const std::string file = (directory / "content.qvf").string();
        std::string error;
        EXPECT_TRUE(ContentFileWriter::write(blockReference, content, file, error)) << error;
        ContentRunOptions options;
        const std::string folder = (directory / "frames").string();
        options.pngFolder = folder;
        ContentSession session(blockInfo, options, traces, errors);
        if (!session.open(file, errors)) {
            ADD_FAILURE() << "not opened: " << contentsOfStream(errors);
            return shown;
        }
        HeadlessView* view = session.player()->headlessView();
        if (!view) {
            ADD_FAILURE() << "no view on the stage";
            return shown;
        }
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(session.playFrame());
        EXPECT_EQ(session.errorReports(), 0) << contentsOfStream(errors);
        const CpuBitmapSurface* front = view->context() ? view->context()->frontSurface() : nullptr;
        if (!front) {
            ADD_FAILURE() << "nothing shown";
            return shown;
        }
        shown.width = view->context()->size().width;
        shown.height = view->context()->size().height;
        for (int32_t y = 0; y < shown.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(front->storageRow(y));
            shown.argb.insert(shown.argb.end(), row, row + shown.width);
        }
        EXPECT_TRUE(view->writeError().empty()) << view->writeError();
        EXPECT_GE(view->framesWritten(), 1);
        char last[32];
        std::snprintf(last, sizeof last, "frame-%04d.png", view->framesWritten());
        FrameImage written;
        EXPECT_TRUE(readPng((fs::path(folder) / last).string(), written)) << last;
        EXPECT_EQ(differingPixels(written, shown, 0), 0) << last << " is not the picture shown";
        return written;
    }

    fs::path directory;
    FILE* traces = nullptr;
    FILE* errors = nullptr;
};

} // namespace player
