// The launch image's controller: the launch orientation a descriptor with a
// default orientation stores, device rotations during launch (face up
// ignored, the first usable one followed and listening stopped), and the
// image view handed over once.
#include <vector>

#include "host/uikit/View.h"
#include "shell/support/tests/ShellFixture.h"
#include "shell/view/CTDefaultImageViewController.h"

namespace ctshell {
namespace {

using hostuikit::Device;
using hostuikit::DeviceOrientation;

class DefaultImageViewControllerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Device::current().setOrientation(DeviceOrientation::Portrait);
    }
    std::vector<int> stored;
};

TEST_F(DefaultImageViewControllerTest, TheFirstUsableRotationIsFollowed) {
    writeInfo("{\"UIInterfaceOrientation\": \"UIInterfaceOrientationLandscapeRight\", \"CTAspectRatio\": "
              "\"landscape\"}");
    CTDefaultImageViewController controller(descriptor(), [&](int o) { stored.push_back(o); });
    controller.loadView();
    EXPECT_EQ(stored, std::vector<int>{3});
    controller.viewDidLoad();
    EXPECT_TRUE(controller.listeningForRotation());
    Device::current().setOrientation(DeviceOrientation::FaceUp);
    EXPECT_TRUE(controller.listeningForRotation());
    EXPECT_EQ(stored.size(), 1u);
    Device::current().setOrientation(DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(stored, (std::vector<int>{3, 2}));
    EXPECT_EQ(controller.orientation(), 2);
    EXPECT_FALSE(controller.listeningForRotation());
    Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(stored.size(), 2u);
}

TEST_F(DefaultImageViewControllerTest, TheImageViewIsHandedOverOnce) {
    writeInfo("{}");
    CTDefaultImageViewController controller(descriptor(), [&](int o) { stored.push_back(o); });
    controller.loadView();
    // No default orientation: nothing stored.
    EXPECT_TRUE(stored.empty());
    hostuikit::View window;
    auto view = controller.defaultImageView();
    ASSERT_NE(view, nullptr);
    std::shared_ptr<hostuikit::View> first = controller.detachImageView();
    EXPECT_EQ(first.get(), view);
    EXPECT_EQ(controller.detachImageView(), nullptr);

    CTDefaultImageViewController shown(descriptor(), nullptr);
    shown.loadView();
    std::shared_ptr<hostuikit::View> held = shown.detachImageView();
    window.addSubview(held);
    shown.stageLoaded();
    EXPECT_TRUE(shown.hasLaunchCompleted());
    EXPECT_EQ(shown.defaultImageView(), nullptr);
    // The window code's view stays where it put it.
    EXPECT_EQ(held->superview(), &window);
}

} // namespace
} // namespace ctshell
