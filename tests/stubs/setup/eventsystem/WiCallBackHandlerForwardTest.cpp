// The execute process's callback hands installer messages to its UI
// process over the pipe instead of showing them (initialize messages are
// not tried: they set the process's internal UI level).
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <gtest/gtest.h>
#include <msiquery.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Printf.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"

namespace {

struct Received {
    uint32_t type;
    std::wstring text;
};

TEST(WiCallBackHandlerForwardTest, ExecuteProcessForwardsAllButInitializeAndTerminate) {
    const std::wstring pid = WFormat(L"%lu", GetCurrentProcessId());
    UiPipeChannel server;
    ASSERT_TRUE(server.Open(true, pid));
    std::vector<Received> received;
    UiPipeChannel::ServeResult served;
    std::thread serving([&] {
        served = server.Serve([&](uint32_t type, const std::wstring& text) {
            received.push_back({type, text});
            return 7;
        });
        server.Shutdown();
    });

    SessionSettings settings;
    settings.SetProperty(L"CLIENTPROCESSID", pid);
    EventDispatcher dispatcher;
    UiPipeChannel client;
    {
        WiCallBackHandler callback(&dispatcher, &client);
        callback.SetSessionSettings(&settings);

        EXPECT_EQ(7, callback.OnMessage(INSTALLMESSAGE_ACTIONSTART, L"Action 1: Costing"));
        // The "installer version" information message travels as an error.
        ScopedMsiHandle info(MsiCreateRecord(2));
        MsiRecordSetInteger(info.Get(), 1, 1625);
        EXPECT_EQ(7, callback.OnRecordMessage(INSTALLMESSAGE_INFO, info.Get()));
        // Files in use: every field, joined.
        ScopedMsiHandle inUse(MsiCreateRecord(2));
        MsiRecordSetStringW(inUse.Get(), 0, L"header");
        MsiRecordSetStringW(inUse.Get(), 1, L"app.exe");
        MsiRecordSetStringW(inUse.Get(), 2, L"App");
        EXPECT_EQ(7, callback.OnRecordMessage(INSTALLMESSAGE_FILESINUSE, inUse.Get()));
        // Never forwarded: the installer's own terminate.
        callback.OnMessage(INSTALLMESSAGE_TERMINATE, L"");
    }
    client.SetFinalResult(0xE0000005u);
    client.Shutdown();
    serving.join();

    // A final result in the 0xE000000x range arrives whole.
    EXPECT_TRUE(served.resultReceived);
    EXPECT_EQ(0xE0000005u, served.result);
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(static_cast<uint32_t>(INSTALLMESSAGE_ACTIONSTART), received[0].type);
    EXPECT_EQ(L"Action 1: Costing", received[0].text);
    EXPECT_EQ(static_cast<uint32_t>(INSTALLMESSAGE_ERROR), received[1].type);
    EXPECT_EQ(static_cast<uint32_t>(INSTALLMESSAGE_FILESINUSE), received[2].type);
    EXPECT_EQ(L"header{&^&}app.exe{&^&}App", received[2].text);
}

}  // namespace
