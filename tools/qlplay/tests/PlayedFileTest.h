// A test over a played file: the content file is written from a compiled
// block, opened in a headless session, shown in a view of the given size and
// played one frame; traced() reads what its scripts traced since the last
// call.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace player {

class PlayedFileTest : public ::testing::Test {
protected:
    PlayedFileTest(const uint8_t* blockReference, const qvmplus::AotBlockInfo& blockInfo, ViewSize size,
                   const char* stem)
        : reference_(blockReference), info_(blockInfo), size_(size), stem_(stem) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        path = (fs::temp_directory_path() / (std::string(stem_) + "-" + std::to_string(::getpid()) + ".qvf"))
                   .string();
        std::string error;
        ASSERT_TRUE(ContentFileWriter::write(reference_, {}, path, error)) << error;
        out = std::tmpfile();
        err = std::tmpfile();
        session = std::make_unique<ContentSession>(info_, ContentRunOptions{}, out, err);
        ASSERT_TRUE(session->open(path, err));
        HeadlessPlayer* p = session->player();
        enterPlayer(*p, [&] { headless = std::make_unique<HeadlessView>(p, size_); });
        ASSERT_TRUE(session->playFrame());
        traced();
    }
    void TearDown() override {
        if (session && session->player()) enterPlayer(*session->player(), [&] { headless.reset(); });
        session.reset();
        std::fclose(out);
        std::fclose(err);
        std::filesystem::remove(path);
    }
    // What was traced since the last call.
    std::string traced() {
        std::fflush(out);
        std::fseek(out, long(read), SEEK_SET);
        std::string s;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) s.append(buffer, n);
        read += s.size();
        return s;
    }

    std::string path;
    FILE* out = nullptr;
    FILE* err = nullptr;
    size_t read = 0;
    std::unique_ptr<ContentSession> session;
    std::unique_ptr<HeadlessView> headless;

private:
    const uint8_t* reference_;
    const qvmplus::AotBlockInfo& info_;
    ViewSize size_;
    const char* stem_;
};

} // namespace player
