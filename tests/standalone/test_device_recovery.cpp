#include "DeviceRecovery.h"
#include "StubAudioDevice.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
// A device type standing in for a JACK server that can stop and come back: while it is down its
// device cannot open, and stopping it closes an open device from the server's side.
struct FakeServer
{
    bool up = true;
    bool broken = false; // lists its output but cannot open it
    int opens = 0, attempts = 0;
};

class FakeDevice : public ostria::test::StubAudioDevice
{
  public:
    FakeDevice(FakeServer& s, const juce::String& deviceName)
        : StubAudioDevice(deviceName, "Fake", {"out_1", "out_2"}), server(s)
    {
    }
    juce::String open(const juce::BigInteger& in, const juce::BigInteger& out, double rate,
                      int block) override
    {
        ++server.attempts;
        if (!server.up || server.broken) return "server is down";
        ++server.opens;
        return StubAudioDevice::open(in, out, rate, block);
    }
    // As JACK's device does when its server goes: the callback hears that it stopped.
    void close() override
    {
        isOpenNow = playing = false;
        if (auto* c = std::exchange(callback, nullptr)) c->audioDeviceStopped();
    }
    void start(juce::AudioIODeviceCallback* c) override
    {
        playing = isOpenNow;
        callback = playing ? c : nullptr;
    }
    void stop() override { playing = false, callback = nullptr; }

    FakeServer& server;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeType : public juce::AudioIODeviceType
{
  public:
    explicit FakeType(FakeServer& s) : juce::AudioIODeviceType("Fake"), server(s) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool input) const override
    {
        // Like a JACK server: its output is listed only while it runs.
        return input || !server.up ? juce::StringArray() : juce::StringArray("system");
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool input) const override
    {
        return d != nullptr && !input ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String&) override
    {
        return out == "system" ? new FakeDevice(server, out) : nullptr;
    }
    FakeServer& server;
};

class DeviceRecoveryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        manager.addAudioDeviceType(std::make_unique<FakeType>(server));
        manager.setCurrentAudioDeviceType("Fake", true);
        ASSERT_TRUE(manager.initialise(0, 2, nullptr, true).isEmpty());
        ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    }
    // The server stops: the device is closed from the other side, as JACK's shutdown does.
    void stopServer()
    {
        server.up = false;
        manager.getCurrentAudioDevice()->close();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    FakeServer server;
    juce::AudioDeviceManager manager;
};

TEST_F(DeviceRecoveryTest, ReopensTheLostDeviceOnceItsServerIsBack)
{
    ostria::gui::DeviceRecovery recovery(manager);
    EXPECT_FALSE(recovery.poll());
    const int opensBefore = server.opens;

    stopServer();
    EXPECT_TRUE(recovery.poll());
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(recovery.poll()) << "still waiting for the server";

    server.up = true;
    EXPECT_FALSE(recovery.poll());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->getName(), "system");
    EXPECT_EQ(server.opens, opensBefore + 1);
}

// Runs the message loop (timers, the device manager's announcements) until `done` or `limitMs` passed.
template <class F> bool dispatchUntil(F done, juce::uint32 limitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + limitMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(5);
    return done();
}

// The watch costs nothing while the device plays, and still brings back a device its server closes.
TEST_F(DeviceRecoveryTest, SleepsWhileTheDevicePlaysAndWakesWhenItIsLost)
{
    ostria::gui::DeviceRecovery recovery(manager);
    ASSERT_TRUE(dispatchUntil([&] { return !recovery.isWatching(); })) << "the watch polls a playing device";

    stopServer();
    ASSERT_TRUE(dispatchUntil([&] { return recovery.isWatching(); })) << "the lost device went unnoticed";
    ASSERT_TRUE(dispatchUntil([&] { return manager.getCurrentAudioDevice() == nullptr; }));
    server.up = true;
    ASSERT_TRUE(dispatchUntil([&] { return !recovery.isWatching(); }));
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isOpen());
}

TEST_F(DeviceRecoveryTest, LeavesADeviceClosedOnPurposeClosed)
{
    ostria::gui::DeviceRecovery recovery(manager);
    manager.closeAudioDevice();
    const int opens = server.opens;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(recovery.poll());
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(server.opens, opens);
}
// The program started with no device at all: no sound card and no JACK server yet.
class NoDeviceAtStart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        server.up = false;
        manager.addAudioDeviceType(std::make_unique<FakeType>(server));
        manager.setCurrentAudioDeviceType("Fake", true);
        manager.initialise(0, 2, nullptr, true);
        ASSERT_EQ(manager.getCurrentAudioDevice(), nullptr);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    FakeServer server;
    juce::AudioDeviceManager manager;
};

TEST_F(NoDeviceAtStart, OpensTheOutputOfAServerThatAppearsLater)
{
    ostria::gui::DeviceRecovery recovery(manager);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(recovery.poll()) << "no server yet";
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);

    server.up = true;
    EXPECT_FALSE(recovery.poll());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->getName(), "system");

    // Once a device has played, closing it is the user's choice again.
    manager.closeAudioDevice();
    const int opens = server.opens;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(recovery.poll());
    EXPECT_EQ(server.opens, opens);
}

// With nothing open yet the watch keeps looking on its own, with no announcement to wake it.
TEST_F(NoDeviceAtStart, KeepsLookingUntilAServerAppears)
{
    ostria::gui::DeviceRecovery recovery(manager);
    const int before = server.attempts;
    dispatchUntil([] { return false; }, 2500); // two checks or more
    EXPECT_TRUE(recovery.isWatching());
    server.up = true;
    ASSERT_TRUE(dispatchUntil([&] { return !recovery.isWatching(); }));
    EXPECT_TRUE(manager.getCurrentAudioDevice() != nullptr && manager.getCurrentAudioDevice()->isOpen());
    EXPECT_GT(server.attempts, before);
}

TEST_F(NoDeviceAtStart, AnOutputThatWillNotOpenIsTriedAgainOnlyWhenTheListChanges)
{
    ostria::gui::DeviceRecovery recovery(manager);
    server.up = true;
    server.broken = true;
    const int before = server.attempts;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(recovery.poll());
    EXPECT_EQ(server.attempts, before + 1);

    // The server restarts: its list goes and comes back, and the next try succeeds.
    server.up = false;
    EXPECT_TRUE(recovery.poll());
    server.up = true;
    server.broken = false;
    EXPECT_FALSE(recovery.poll());
    EXPECT_TRUE(manager.getCurrentAudioDevice() != nullptr && manager.getCurrentAudioDevice()->isOpen());
}
} // namespace
