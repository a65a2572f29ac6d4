// The GIF player: frame data of hand-made GIF89a files, timing against the
// seam clock, and playing for real in a STATIC window that a second layer
// object subclasses too.
#include "platform/core/GdiHolders.h"
#include "platform/ui/WindowBase.h"
#include "stubs/setup/nativeui/AnimatedImage.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

namespace {

const std::vector<GifFrame> kThreeFrames = {{0, 0}, {1, 5}, {2, 20}};  // red, green, blue: 100 + 50 + 200 ms

class AnimatedImageTest : public ImageTest {
protected:
    std::wstring WriteGif(const wchar_t* name, const std::vector<GifFrame>& frames, int size = 8) {
        const std::wstring path = folder_.File(name);
        EXPECT_TRUE(WriteBytes(path, MakeGif(size, size, frames)));
        return path;
    }
    std::unique_ptr<AnimatedImage> LoadGif(const std::vector<GifFrame>& frames, int size = 8) {
        auto image = std::make_unique<AnimatedImage>(WriteGif(L"image.gif", frames, size));
        EXPECT_TRUE(image->Load());
        return image;
    }

    ScratchFolder folder_;  // declared first: the images (which hold their files) go before it
};

}  // namespace

TEST_F(AnimatedImageTest, LoopTimeAddsTheFrameDelays) {
    struct Case {
        const char* name;
        std::vector<GifFrame> frames;
        UINT frameCount;
        bool animated;
        int64_t loopTime;
    } cases[] = {
        {"delays 0, 5, 20", kThreeFrames, 3, true, 350},
        {"no delays at all", {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}}, 3, true, 300},
        {"one frame", {{0, 7}}, 1, false, -1},
        // GDI+ on Windows gives the delay 0xFFFF as 65535; Wine's GIF decoder
        // widens it with its sign to 0xFFFFFFFF (read signed, the loop time
        // would be 0 and the timer would spin).
        {"delays read unsigned", {{0, 0xFFFF}, {1, 1}}, 2, true, RunningUnderWine() ? 42949672960LL : 655360LL},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AnimatedImage> image = LoadGif(c.frames);
        EXPECT_TRUE(image->IsGif()) << c.name;
        EXPECT_EQ(c.frameCount, image->GetFrameCount()) << c.name;
        EXPECT_EQ(c.animated, image->IsAnimated()) << c.name;
        EXPECT_EQ(c.loopTime, image->GetLoopTime()) << c.name;
        EXPECT_EQ(0u, image->GetCurrentFrame());
        EXPECT_TRUE(image->IsPaused()) << c.name;  // created paused
    }
}

TEST_F(AnimatedImageTest, OtherFormatsAndMissingFilesDoNotPlay) {
    BitmapPtr png = MakeSolidImage(6, 6, 0xFF00FF00);
    ASSERT_TRUE(SavePng(png.get(), folder_.File(L"still.png")));
    {
        AnimatedImage still(folder_.File(L"still.png"));
        ASSERT_TRUE(still.Load());
        EXPECT_FALSE(still.IsGif());
        EXPECT_EQ(-1, still.GetLoopTime());
        still.Restart();
        still.Resume();
        EXPECT_TRUE(still.IsPaused());  // ignored: not a GIF
    }
    AnimatedImage missing(folder_.File(L"missing.gif"));
    EXPECT_FALSE(missing.Load());
    missing.OnTimer();  // no image, no window: nothing
}

TEST_F(AnimatedImageTest, LoopedPlayShowsTheFrameOfTheClockTime) {
    ScopedFakeSystem fake;
    std::unique_ptr<AnimatedImage> image = LoadGif(kThreeFrames);
    FakeSystem().now = 5000;
    image->Restart();
    EXPECT_FALSE(image->IsPaused());
    struct Tick {
        ULONGLONG at;
        UINT frame;
    } ticks[] = {
        {0, 0}, {50, 0}, {100, 0}, {101, 1}, {150, 1}, {151, 2}, {349, 2},
        {350, 0}, {451, 1},  // the next loop
        {3 * 350 + 160, 2},  // a late timer skips frames instead of slowing down
        {3 * 350 + 20, 0},
    };
    for (const Tick& tick : ticks) {
        FakeSystem().now = 5000 + tick.at;
        image->OnTimer();
        EXPECT_EQ(tick.frame, image->GetCurrentFrame()) << "at " << tick.at;
        EXPECT_FALSE(image->IsPaused());
    }
}

TEST_F(AnimatedImageTest, UnloopedPlayStopsOnTheFrameShownWhenOneLoopHasPassed) {
    struct Case {
        ULONGLONG lastTick;
        UINT shown;
    } cases[] = {{120, 1}, {200, 2}, {20, 0}};
    for (const Case& c : cases) {
        ScopedFakeSystem fake;
        std::unique_ptr<AnimatedImage> image = LoadGif(kThreeFrames);
        image->SetLoop(false);
        FakeSystem().now = 1000;
        image->Restart();
        FakeSystem().now = 1000 + c.lastTick;
        image->OnTimer();
        EXPECT_EQ(c.shown, image->GetCurrentFrame());
        EXPECT_FALSE(image->IsPaused());
        FakeSystem().now = 1000 + 350;
        image->OnTimer();
        EXPECT_TRUE(image->IsPaused()) << c.lastTick;
        EXPECT_EQ(c.shown, image->GetCurrentFrame()) << c.lastTick;
        FakeSystem().now = 1000 + 400;
        image->OnTimer();
        EXPECT_EQ(c.shown, image->GetCurrentFrame());
    }
}

TEST_F(AnimatedImageTest, PauseResumeAndStop) {
    ScopedFakeSystem fake;
    std::unique_ptr<AnimatedImage> image = LoadGif(kThreeFrames);
    FakeSystem().now = 0;
    image->Restart();
    FakeSystem().now = 120;
    image->OnTimer();
    ASSERT_EQ(1u, image->GetCurrentFrame());
    image->Pause();
    FakeSystem().now = 300;
    image->OnTimer();
    EXPECT_EQ(1u, image->GetCurrentFrame());
    EXPECT_TRUE(image->IsPaused());

    // Resumed at 400 from frame 1: frame 1 shows for its 50 ms again, then 2.
    FakeSystem().now = 400;
    image->Resume();
    EXPECT_FALSE(image->IsPaused());
    FakeSystem().now = 440;
    image->OnTimer();
    EXPECT_EQ(1u, image->GetCurrentFrame());
    FakeSystem().now = 460;
    image->OnTimer();
    EXPECT_EQ(2u, image->GetCurrentFrame());
    FakeSystem().now = 400 + 250 + 10;  // 50 + 200 for frames 1 and 2: frame 0
    image->OnTimer();
    EXPECT_EQ(0u, image->GetCurrentFrame());

    FakeSystem().now = 700;
    image->OnTimer();
    image->Stop();
    EXPECT_EQ(0u, image->GetCurrentFrame());
    EXPECT_TRUE(image->IsPaused());
    FakeSystem().now = 900;
    image->OnTimer();
    EXPECT_EQ(0u, image->GetCurrentFrame());
}

namespace {

// The parent: answers WM_CTLCOLORSTATIC with yellow.
class HostWindow : public WindowBase {
public:
    HostWindow() : yellow_(CreateSolidBrush(RGB(255, 255, 0))) {}
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (message != WM_CTLCOLORSTATIC)
            return false;
        result = reinterpret_cast<LRESULT>(yellow_.Get());
        return true;
    }

private:
    ScopedBrush yellow_;
};

// A second subclass of the same STATIC: counts the player's timer ticks on
// their way and answers a message of its own.
class TickCounter : public WindowBase {
public:
    static constexpr UINT kPing = WM_APP + 7;
    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message == WM_TIMER && wParam == AnimatedImage::kTimerId)
            ++ticks;
        if (message != kPing)
            return false;
        result = 77;
        return true;
    }
    int ticks = 0;
};

constexpr int kStaticSize = 96;

struct PlayerWindows {
    HostWindow host;
    HWND image = nullptr;

    bool Create() {
        RECT rect = {200, 200, 200 + kStaticSize + 40, 200 + kStaticSize + 40};
        if (!host.Create(L"TwAnimatedImageTestHost", nullptr, rect, L"Animated image", WS_POPUP))
            return false;
        // Shown without activation: Wine without a window manager waits 2 s
        // for an activated window to be withdrawn when it is destroyed.
        SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        image = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 20, 20, kStaticSize, kStaticSize, host,
                                nullptr, nullptr, nullptr);
        return image != nullptr;
    }
    ~PlayerWindows() { host.DestroyWindow(); }

    // Pumps for the given time and notes the frames seen and whether the
    // pixel in the middle had the frame's colour each time.
    // With a shot name, each frame's first correct picture is saved as
    // <name>-frame<N>.png.
    std::set<UINT> Watch(AnimatedImage& player, DWORD milliseconds, int* colourMismatches,
                         const wchar_t* shotName = nullptr) {
        std::set<UINT> seen;
        std::set<UINT> shot;
        const DWORD end = GetTickCount() + milliseconds;
        while (static_cast<LONG>(end - GetTickCount()) > 0) {
            PumpMessagesFor(5);
            const UINT frame = player.GetCurrentFrame();
            seen.insert(frame);
            const bool right = WindowPixel(image, kStaticSize / 2, kStaticSize / 2) == kGifPalette[frame % 4];
            if (colourMismatches && !right)
                ++*colourMismatches;
            if (shotName && right && shot.insert(frame).second) {
                const std::wstring name = std::wstring(shotName) + L"-frame" + std::to_wstring(frame);
                SaveWholeWindowPng(host, ScreenshotPath(name.c_str()));
            }
        }
        return seen;
    }
};

}  // namespace

TEST_F(AnimatedImageTest, PlaysInAStaticThatAnotherObjectSubclassesToo) {
    for (bool playerGoesFirst : {true, false}) {
        PlayerWindows windows;
        ASSERT_TRUE(windows.Create());
        auto player = std::make_unique<AnimatedImage>(WriteGif(playerGoesFirst ? L"a.gif" : L"b.gif", kThreeFrames, 48));
        ASSERT_TRUE(player->Load());
        ASSERT_TRUE(player->SubclassWindow(windows.image));
        auto counter = std::make_unique<TickCounter>();
        ASSERT_TRUE(counter->SubclassWindow(windows.image));  // called first: sees the ticks pass
        player->Restart();

        int mismatches = 0;
        std::set<UINT> seen =
            windows.Watch(*player, 800, &mismatches, playerGoesFirst ? L"animated-static" : nullptr);
        EXPECT_EQ((std::set<UINT>{0, 1, 2}), seen) << playerGoesFirst;
        // A probe may fall between a frame change and its painting.
        EXPECT_LE(mismatches, 3);
        EXPECT_GT(counter->ticks, 2);
        EXPECT_EQ(77, SendMessageW(windows.image, TickCounter::kPing, 0, 0));

        if (playerGoesFirst) {
            player.reset();  // the counter's subclass stays in place
            const int ticks = counter->ticks;
            PumpMessagesFor(150);
            EXPECT_EQ(ticks, counter->ticks);  // timer 1 killed with the player
            EXPECT_EQ(77, SendMessageW(windows.image, TickCounter::kPing, 0, 0));
            counter.reset();
        } else {
            counter.reset();
            EXPECT_EQ(0, SendMessageW(windows.image, TickCounter::kPing, 0, 0));
            EXPECT_EQ((std::set<UINT>{0, 1, 2}), windows.Watch(*player, 500, nullptr));
            player.reset();
        }
        EXPECT_EQ(0, SendMessageW(windows.image, TickCounter::kPing, 0, 0));
        RedrawWindow(windows.image, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

TEST_F(AnimatedImageTest, CentredFramesSitOnTheParentsBrushAndAreSavedAsPng) {
    PlayerWindows windows;
    ASSERT_TRUE(windows.Create());
    AnimatedImage player(WriteGif(L"centred.gif", kThreeFrames, 48));
    ASSERT_TRUE(player.Load());
    player.SetCentered(true);
    ASSERT_TRUE(player.SubclassWindow(windows.image));
    ScopedFakeSystem fake;  // the clock stands at 150 ms + 20: frame 2, blue
    FakeSystem().now = 0;
    player.Restart();
    FakeSystem().now = 170;
    player.OnTimer();
    ASSERT_EQ(2u, player.GetCurrentFrame());
    UpdateWindow(windows.image);
    PumpMessagesFor(50);
    EXPECT_EQ(RGB(255, 255, 0), WindowPixel(windows.image, 2, 2));  // the parent's brush
    EXPECT_EQ(RGB(0, 0, 255), WindowPixel(windows.image, kStaticSize / 2, kStaticSize / 2));
    EXPECT_EQ(RGB(255, 255, 0), WindowPixel(windows.image, kStaticSize / 2, 20));  // above the 48-px frame
    EXPECT_TRUE(SaveWholeWindowPng(windows.host, ScreenshotPath(L"animated-image")));
}

TEST_F(AnimatedImageTest, OneFrameGifNeverArmsItsTimer) {
    for (bool oneFrame : {true, false}) {
        PlayerWindows windows;
        ASSERT_TRUE(windows.Create());
        AnimatedImage player(WriteGif(oneFrame ? L"one.gif" : L"three.gif",
                                      oneFrame ? std::vector<GifFrame>{{1, 0}} : kThreeFrames));
        ASSERT_TRUE(player.Load());
        ASSERT_TRUE(player.SubclassWindow(windows.image));
        TickCounter counter;
        ASSERT_TRUE(counter.SubclassWindow(windows.image));
        player.Restart();
        player.Pause();
        player.Resume();
        PumpMessagesFor(150);
        if (oneFrame) {
            EXPECT_EQ(0, counter.ticks);  // a 0-ms timer would re-arm for ever
        } else {
            EXPECT_GT(counter.ticks, 0);
        }
        // A stray tick is harmless too.
        SendMessageW(windows.image, WM_TIMER, AnimatedImage::kTimerId, 0);
        EXPECT_EQ(0u, player.GetCurrentFrame() * oneFrame);
    }
}

TEST_F(AnimatedImageTest, CommandsFromAnotherThreadReachThePlayer) {
    PlayerWindows windows;
    ASSERT_TRUE(windows.Create());
    AnimatedImage player(WriteGif(L"threads.gif", kThreeFrames, 16));
    ASSERT_TRUE(player.Load());
    ASSERT_TRUE(player.SubclassWindow(windows.image));
    TickCounter counter;
    ASSERT_TRUE(counter.SubclassWindow(windows.image));

    std::thread publisher([&player] { player.Resume(); });
    publisher.join();
    EXPECT_FALSE(player.IsPaused());
    std::set<UINT> seen = windows.Watch(player, 500, nullptr);
    EXPECT_EQ((std::set<UINT>{0, 1, 2}), seen);
    EXPECT_GT(counter.ticks, 1);

    std::thread stopper([&player] { player.Stop(); });
    stopper.join();
    PumpMessagesFor(100);
    const int ticks = counter.ticks;
    PumpMessagesFor(100);
    EXPECT_EQ(ticks, counter.ticks);  // the next tick killed the timer
    EXPECT_EQ(0u, player.GetCurrentFrame());
    EXPECT_TRUE(player.IsPaused());
}

TEST_F(AnimatedImageTest, EitherTheWindowOrThePlayerMayGoFirst) {
    {
        PlayerWindows windows;
        ASSERT_TRUE(windows.Create());
        auto player = std::make_unique<AnimatedImage>(WriteGif(L"first.gif", kThreeFrames));
        ASSERT_TRUE(player->Load());
        ASSERT_TRUE(player->SubclassWindow(windows.image));
        player->Restart();
        DestroyWindow(windows.image);
        EXPECT_EQ(nullptr, player->GetHwnd());
        player.reset();  // nothing left to give back
    }
    PlayerWindows windows;
    ASSERT_TRUE(windows.Create());
    auto player = std::make_unique<AnimatedImage>(WriteGif(L"second.gif", kThreeFrames));
    ASSERT_TRUE(player->Load());
    ASSERT_TRUE(player->SubclassWindow(windows.image));
    player->Restart();
    player.reset();
    PumpMessagesFor(50);
    EXPECT_TRUE(IsWindow(windows.image));
    UpdateWindow(windows.image);
}
