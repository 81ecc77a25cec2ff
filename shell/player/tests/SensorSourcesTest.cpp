// The shell's sensor sources over the accelerometer and location
// stand-ins, with recording clients in place of the script's sensor
// objects (whose own rules the event cases show).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/corelocation/LocationManager.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/UserDefaults.h"
#include "host/uikit/Accelerometer.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/CTAccelerometerEventSource.h"
#include "shell/player/CTGeolocationEventSource.h"
#include "shell/player/SensorManager.h"

namespace ctshell {
namespace {

using hostcl::LocationManager;

struct Client : player::SensorClient {
    explicit Client(double ms = 100) : ms(ms) {}
    void sensorMutedChanged(bool muted) override { heard.push_back(muted); }
    double requestedIntervalMs() const override { return ms; }
    void sensorSourceGone() override { gone = true; }
    double ms;
    std::vector<bool> heard;
    bool gone = false;
};

// The stage turns as the test says.
class TurningManager : public SensorManager {
public:
    using SensorManager::SensorManager;
    int32_t stageOrientationCode() const override { return code; }
    int32_t code = 1;
};

class SensorSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostuikit::Accelerometer::shared().reset();
        LocationManager::resetSystem();
    }
    void TearDown() override {
        hostfoundation::UserDefaults::standard().removeOverride("VPIsAccelerometerMuted");
        hostfoundation::RunLoop::main().runOnce(0);
    }
    std::vector<double> sample(player::SensorEventSource* source) {
        return std::vector<double>(source->sample(), source->sample() + source->sampleCount());
    }
    player::CTGlobals globals;
};

TEST_F(SensorSourcesTest, TheAccelerometerRunsAtTheSmallestIntervalWhileObjectsListen) {
    SensorManager manager(&globals);
    hostuikit::Accelerometer& device = hostuikit::Accelerometer::shared();
    player::SensorEventSource* source = manager.accelerometerSource();
    EXPECT_EQ(device.delegate(), nullptr) << "made, not started";
    Client fast(50), slow(200);
    source->addListener(&fast);
    ASSERT_NE(device.delegate(), nullptr);
    source->addListener(&slow);
    EXPECT_DOUBLE_EQ(device.updateInterval(), 0.05);
    source->removeListener(&fast);
    EXPECT_DOUBLE_EQ(device.updateInterval(), 0.2);

    // No player: the default orientation; the signs reversed.
    device.deliver({2.5, 1, 2, 3});
    EXPECT_EQ(sample(source), (std::vector<double>{2500, -1, -2, -3}));

    // The last object's leaving destroys the source; a new one comes on request.
    source->removeListener(&slow);
    EXPECT_EQ(device.delegate(), nullptr);
    EXPECT_EQ(manager.heldAccelerometerSource(), nullptr);
    device.deliver({3, 1, 1, 1});
    player::SensorEventSource* again = manager.accelerometerSource();
    EXPECT_TRUE(std::isnan(again->sample()[0]));
}

TEST_F(SensorSourcesTest, ReadingsFollowTheStageAfterARotation) {
    TurningManager manager(&globals);
    auto* source = static_cast<CTAccelerometerEventSource*>(manager.accelerometerSource());
    Client client;
    source->addListener(&client);
    manager.code = 3;
    hostuikit::Accelerometer::shared().deliver({1, 1, 2, 3});
    EXPECT_EQ(sample(source)[1], -1) << "the stage has not said it turned";
    hostfoundation::NotificationCenter::defaultCenter().post(SensorManager::kViewDidRotateNotification);
    EXPECT_EQ(source->orientation(), 3);
    hostuikit::Accelerometer::shared().deliver({1, 1, 2, 3});
    EXPECT_EQ(sample(source), (std::vector<double>{1000, 2, -1, -3}));

    const struct {
        const char* name;
        int32_t code;
    } names[] = {{"default", 1},     {"upsideDown", 2}, {"rotatedRight", 3},
                 {"rotatedLeft", 4}, {"unknown", 0},    {nullptr, 0}};
    for (const auto& n : names) EXPECT_EQ(SensorManager::orientationCodeOfName(n.name), n.code);
    EXPECT_EQ(SensorManager(&globals).SensorManager::stageOrientationCode(), 1) << "no player";
    source->removeListener(&client);
}

TEST_F(SensorSourcesTest, TheAccelerometerIsMutedByConfigurationOrTheGlobalsOverride) {
    SensorManager manager(&globals);
    player::SensorEventSource* source = manager.accelerometerSource();
    EXPECT_FALSE(source->isMuted());
    globals.accelerometerMutedOverride = 1;
    EXPECT_TRUE(source->isMuted());
    globals.accelerometerMutedOverride = 0;
    hostfoundation::UserDefaults::standard().setOverride("VPIsAccelerometerMuted", true);
    EXPECT_TRUE(source->isMuted()) << "the player configuration comes first";
    hostfoundation::UserDefaults::standard().removeOverride("VPIsAccelerometerMuted");
    EXPECT_FALSE(source->isMuted());
}

TEST_F(SensorSourcesTest, GeolocationReportsDecisionsDenialsAndFixes) {
    SensorManager manager(&globals);
    auto* source = static_cast<CTGeolocationEventSource*>(manager.geolocationSource());
    EXPECT_TRUE(source->isMuted()) << "no decision yet: not authorized";
    Client a, b;
    source->addListener(&a);
    source->addListener(&b);
    ASSERT_NE(source->delegate(), nullptr);
    LocationManager* device = source->delegate()->locationManager();
    EXPECT_TRUE(device->isUpdatingLocation());
    EXPECT_TRUE(device->isUpdatingHeading());

    // The user's first decision is reported though the state stays muted.
    LocationManager::changeAuthorizationStatus(hostcl::kAuthorizationStatusDenied);
    EXPECT_EQ(a.heard, std::vector<bool>{true});
    LocationManager::changeAuthorizationStatus(hostcl::kAuthorizationStatusDenied);
    EXPECT_EQ(a.heard, std::vector<bool>{true}) << "no change, not the first decision";

    // A fix after the denial unmutes every object.
    hostcl::Location fix;
    fix.timestamp = 12.5;
    fix.coordinate = {48.5, 2.25};
    fix.altitude = 35;
    fix.horizontalAccuracy = 10;
    fix.verticalAccuracy = 12;
    fix.speed = 1.5;
    LocationManager::deliverHeading({12, 90});
    LocationManager::deliverLocation(fix);
    EXPECT_EQ(a.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(b.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(sample(source), (std::vector<double>{12500, 48.5, 2.25, 35, 10, 12, 1.5, 90}));
    LocationManager::deliverHeading({13, 180});
    EXPECT_EQ(source->sample()[0], 13000);
    EXPECT_EQ(source->sample()[7], 180);

    // Access denied mutes; every failure resets the sample.
    LocationManager::failWithError(hostcl::kErrorLocationUnknown);
    EXPECT_TRUE(std::isnan(source->sample()[0]));
    EXPECT_EQ(a.heard.size(), 2u);
    LocationManager::failWithError(hostcl::kErrorDenied);
    EXPECT_EQ(a.heard, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(source->isMuted());

    // The source stays, stopped, after the last object.
    source->removeListener(&a);
    source->removeListener(&b);
    EXPECT_EQ(manager.heldGeolocationSource(), source);
    EXPECT_FALSE(device->isUpdatingLocation());
    EXPECT_FALSE(device->isUpdatingHeading());
}

TEST_F(SensorSourcesTest, AuthorizationAndServicesDecideTheMutedStateWithoutObjects) {
    LocationManager::changeAuthorizationStatus(hostcl::kAuthorizationStatusAuthorized);
    {
        SensorManager manager(&globals);
        player::SensorEventSource* source = manager.geolocationSource();
        EXPECT_FALSE(source->isMuted());
        LocationManager::setLocationServicesEnabled(false);
        EXPECT_TRUE(source->isMuted());
        LocationManager::setLocationServicesEnabled(true);
        LocationManager::changeAuthorizationStatus(hostcl::kAuthorizationStatusRestricted);
        EXPECT_TRUE(source->isMuted());
        LocationManager::setOffersAuthorizationStatus(false);
        EXPECT_TRUE(manager.geolocationSource()->isMuted()) << "read once, when the source was made";
    }
    {
        SensorManager manager(&globals);
        EXPECT_FALSE(manager.geolocationSource()->isMuted()) << "a system without the status: services only";
    }
}

TEST_F(SensorSourcesTest, TheManagerGoingReleasesTheLocationManagerOnALaterPass) {
    const int32_t before = LocationManager::liveManagers();
    Client client;
    {
        SensorManager manager(&globals);
        manager.geolocationSource()->addListener(&client);
        EXPECT_EQ(LocationManager::liveManagers(), before + 1);
    }
    EXPECT_TRUE(client.gone) << "a registered object forgets the source";
    EXPECT_EQ(LocationManager::liveManagers(), before + 1) << "released after the current callback";
    LocationManager::deliverLocation({});
    hostfoundation::RunLoop::main().runOnce(0);
    EXPECT_EQ(LocationManager::liveManagers(), before);
}

} // namespace
} // namespace ctshell
