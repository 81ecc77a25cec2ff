#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/tests/FrameImage.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tests/qvf/EditTextFields.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(QVF_CASES_DIR))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The steps of an expected dump: its lines starting with "# ".
std::vector<std::string> stepsOf(const std::string& expected) {
    std::vector<std::string> steps;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("# ", 0) == 0) steps.push_back(line.substr(2));
    return steps;
}

class QvfCase : public HXgc::CollectorTest, public ::testing::WithParamInterface<std::string> {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void TearDown() override {
        if (world) world->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        world.reset();
        CollectorTest::TearDown();
    }
    // Runs one step; false for a step it does not know.
    bool run(const std::string& step) {
        player::ScriptThread& root = *world->root;
        if (step == "advance") {
            world->advance();
        } else if (step.rfind("goto ", 0) == 0) {
            root.gotoFrame(std::stoi(step.substr(5)));
        } else if (step == "play") {
            root.play(false);
        } else if (step == "stop") {
            root.stopPlaying();
        } else if (step.rfind("render ", 0) == 0) {
            // "render W H S": the stage at S samples a pixel into W × H pixels,
            // compared with the case's next expected image.
            int32_t width = 0, height = 0, samples = 0;
            if (std::sscanf(step.c_str() + 7, "%d %d %d", &width, &height, &samples) != 3) return false;
            const player::FrameImage frame =
                player::renderFrame(*world->list, renderHost, width, height, samples);
            const fs::path image =
                fs::path(QVF_CASES_DIR) / (GetParam() + "." + std::to_string(++renders) + ".png");
            if (const char* update = std::getenv("QVF_UPDATE"); update && *update == '1') {
                EXPECT_TRUE(player::writePng(frame, image.string())) << image;
            } else {
                player::FrameImage expected;
                EXPECT_TRUE(player::readPng(image.string(), expected)) << "no expected image " << image;
                EXPECT_EQ(player::differingPixels(frame, expected, 2), 0) << image;
            }
        } else {
            return false;
        }
        return true;
    }

    std::unique_ptr<timelinetest::TimelineWorld> world;
    std::unique_ptr<qvfcases::FieldHost> fieldHost;
    player::TestRenderHost renderHost;
    int32_t renders = 0;
};

TEST_P(QvfCase, DumpsMatch) {
    const fs::path dir(QVF_CASES_DIR);
    const fs::path manifest = dir / (GetParam() + ".json");
    const fs::path out = dir / (GetParam() + ".out");
    const std::string expected = readText(out);
    const std::vector<std::string> steps = stepsOf(expected);
    ASSERT_FALSE(steps.empty()) << out << " lists no steps";

    world = std::make_unique<timelinetest::TimelineWorld>(
        gc, qvfbuild::buildFromManifest(readText(manifest), dir));
    fieldHost = std::make_unique<qvfcases::FieldHost>(*world);
    qvfcases::useRealFields(*world, *fieldHost);
    std::string actual;
    for (const std::string& step : steps) {
        ASSERT_TRUE(run(step)) << "unknown step \"" << step << "\"";
        actual += "# " + step + "\n" + timelinetest::dumpWorld(*world);
    }
    if (const char* update = std::getenv("QVF_UPDATE"); update && *update == '1') {
        std::ofstream(out) << actual;
        return;
    }
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QvfCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
