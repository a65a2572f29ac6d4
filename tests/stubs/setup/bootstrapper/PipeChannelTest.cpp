/*
 * Tests the message pipe between two processes and the progress reporter on top of it, with both
 * ends in one process. ScriptedClient plays the peer on its own thread: it connects, sends its
 * opening messages and then answers each message until the pipe breaks. The reporter turns
 * progress calls into numbers and texts sent one by one, and an answer of CLOSE counts as a
 * cancel. Tests that need no conversation open both ends on the same thread.
 */
#include "stubs/setup/bootstrapper/PipeChannel.h"

#include "platform/core/Printf.h"
#include "stubs/setup/bootstrapper/PipeProgressReporter.h"

#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;

namespace {

// The process id keeps test runs in parallel apart, and the counter keeps the tests within one
// process apart.
RcString UniqueSuffix() {
    static std::atomic<int> counter{0};
    return RcString(WFormat(L"TwTest_%lu_%d", GetCurrentProcessId(), counter++));
}

std::string Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The peer of a test: connects (waiting for the server end to exist), writes
// its opening messages, then answers every message it reads until the pipe
// breaks. Declare it before the server channel so the channel closes first.
class ScriptedClient {
public:
    using Answer = std::function<std::wstring(size_t index, const std::wstring& message)>;

    ScriptedClient(const RcString& suffix, std::vector<std::string> opening, Answer answer)
        : suffix_(suffix), opening_(std::move(opening)), answer_(std::move(answer)), thread_([this] { Run(); }) {}
    ~ScriptedClient() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Every message read, in order (after Join).
    const std::vector<std::wstring>& Received() const { return received_; }

private:
    void Run() {
        const RcString name = PipeChannel::MakePipeName(suffix_);
        HANDLE pipe = INVALID_HANDLE_VALUE;
        // Tries for about ten seconds (1000 times 10 ms), because the thread may start before the
        // server end exists.
        for (int i = 0; i < 1000 && pipe == INVALID_HANDLE_VALUE; ++i) {
            pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) Sleep(10);
        }
        if (pipe == INVALID_HANDLE_VALUE) return;
        // A client handle starts in byte mode; in message mode each ReadFile returns a single
        // message, which the loop below counts on.
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
        DWORD written = 0;
        for (const std::string& bytes : opening_) {
            WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        }
        std::vector<wchar_t> buffer(40000);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size() * 2), &read, nullptr)) break;
            received_.emplace_back(buffer.data(), read / 2);
            const std::wstring reply = answer_ ? answer_(received_.size() - 1, received_.back()) : L"OK";
            if (!WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size() * 2), &written, nullptr)) break;
        }
        CloseHandle(pipe);
    }

    RcString suffix_;
    std::vector<std::string> opening_;
    Answer answer_;
    std::vector<std::wstring> received_;
    // Has to stay the last member: members are built in this order, and Run uses the others as
    // soon as the thread starts.
    std::thread thread_;
};

TEST(PipeProgressReporter, ReportsAnExtractionMessageForMessage) {
    const RcString suffix = UniqueSuffix();
    ScriptedClient client(suffix, {Bytes(L"1")}, nullptr);
    auto channel = std::make_unique<PipeChannel>();
    ASSERT_TRUE(channel->Open(true, suffix));
    int request = 0;
    ASSERT_TRUE(channel->ReceiveNumber(request));
    EXPECT_EQ(1, request);
    {
        // The reporter's scope ends before the final number is sent, because its destructor sends
        // the CLOSE that the client must see first.
        PipeProgressReporter reporter(*channel);
        reporter.Begin(5000000000ull);
        reporter.ReportFile(L"C:\\t\\a.txt", 7);
        reporter.Update(100);
        reporter.ReportFile(L"C:\\t\\b.txt", 8);
        reporter.Update(50);
        EXPECT_TRUE(reporter.CheckSpace(L"C:\\t", 4096));
        EXPECT_FALSE(reporter.IsCancelled());
    }
    channel->SendNumber(PipeProgressReporter::kInitialize);
    // The client reads until the pipe breaks, so the channel has to go before Join or the test
    // would hang.
    channel.reset();
    client.Join();
    // Sizes travel as a low and a high half: 5000000000 is 1 * 4294967296 + 705032704, sent as
    // 705032704 and then 1. The second file's Update(50) arrives as 150, since the reporter adds
    // the 100 bytes of the finished file.
    EXPECT_THAT(client.Received(),
                ElementsAre(L"184549376", L"705032704", L"1",                   // total: 5 000 000 000 bytes
                            L"134217728", L"7", L"150994944", L"C:\\t\\a.txt",  // first file
                            L"167772160", L"100", L"0",                         // its bytes
                            L"134217728", L"8", L"150994944", L"C:\\t\\b.txt",  // second file
                            L"167772160", L"150", L"0",                         // both files' bytes
                            L"117440512", L"C:\\t", L"4096", L"0",              // the space question
                            L"CLOSE", L"201326592"));
}

TEST(PipeProgressReporter, OnlyAnExactCloseCancels) {
    for (const wchar_t* answer : {L"close", L"CLOSE", L"CLOSE "}) {
        const std::wstring reply = answer;
        const RcString suffix = UniqueSuffix();
        // Message 2 is the second number of the progress pair.
        ScriptedClient client(suffix, {Bytes(L"1")}, [reply](size_t index, const std::wstring&) {
            return index == 2 ? reply : std::wstring(L"OK");
        });
        PipeChannel channel;
        ASSERT_TRUE(channel.Open(true, suffix));
        int request = 0;
        ASSERT_TRUE(channel.ReceiveNumber(request));
        PipeProgressReporter reporter(channel);
        reporter.Update(10);
        const bool cancels = reply == L"CLOSE";
        EXPECT_EQ(cancels, reporter.IsCancelled()) << testing::PrintToString(reply);
        // After a cancel the space question is answered with false, although the client would
        // reply OK to it.
        EXPECT_EQ(!cancels, reporter.CheckSpace(L"C:\\", 1)) << testing::PrintToString(reply);
    }
}

TEST(PipeProgressReporter, AChannelThatNeverOpenedReportsNothing) {
    PipeChannel channel;
    EXPECT_FALSE(channel.Open(false, UniqueSuffix()));
    PipeProgressReporter reporter(channel);
    reporter.Begin(10);
    EXPECT_FALSE(reporter.Update(5));
    EXPECT_FALSE(reporter.IsCancelled());
    // With nobody to ask, the space check says yes, so an extraction without a listener is not
    // stopped by it.
    EXPECT_TRUE(reporter.CheckSpace(L"C:\\", 1));
    EXPECT_TRUE(channel.SendClose().IsEmpty());
}

TEST(PipeChannel, ReadsWholeMessagesUpToTheLimit) {
    const RcString suffix = UniqueSuffix();
    const std::wstring full(PipeChannel::kMaxMessageBytes / 2, L'x');
    const std::wstring tooLong(PipeChannel::kMaxMessageBytes / 2 + 2, L'y');
    const std::string odd = Bytes(L"AB") + "C";
    // The first message has exactly the largest allowed size and the third is two characters over.
    // The odd one has 5 bytes, of which the last is dropped because it makes no whole character.
    // The oversized message is consumed completely, so the next read returns the one after it.
    ScriptedClient client(suffix, {Bytes(full), odd, Bytes(tooLong), Bytes(L"after"), Bytes(L"CLOSE"), Bytes(L"-12")},
                          nullptr);
    PipeChannel channel;
    ASSERT_TRUE(channel.Open(true, suffix));
    EXPECT_EQ(full, channel.ReadMessage(false).Std());
    EXPECT_EQ(L"AB", channel.ReadMessage(true).Std());
    EXPECT_TRUE(channel.ReadMessage(true).IsEmpty()) << "longer than the limit";
    EXPECT_EQ(L"after", channel.ReadMessage(true).Std()) << "the exchange stays in step";
    int value = 7;
    // CLOSE is not a number, so this call fails and leaves -12 for the next one.
    EXPECT_FALSE(channel.ReceiveNumber(value));
    EXPECT_TRUE(channel.ReceiveNumber(value));
    EXPECT_EQ(-12, value);
}

TEST(PipeChannel, OneServerPerNameAndNoClientWithoutIt) {
    const RcString suffix = UniqueSuffix();
    PipeChannel client;
    EXPECT_FALSE(client.Open(false, suffix));
    PipeChannel first;
    // Returns although no client has connected yet; the same thread opens the client end further
    // down.
    ASSERT_TRUE(first.Open(true, suffix));
    EXPECT_TRUE(first.Open(true, suffix)) << "an open channel answers at once";
    PipeChannel second;
    EXPECT_FALSE(second.Open(true, suffix)) << "a second server on the same name is refused";
    EXPECT_TRUE(client.Open(false, suffix));
}

TEST(PipeChannel, TheServerEndAdmitsOnlyUserAdministratorsAndSystem) {
    const RcString suffix = UniqueSuffix();
    PipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    HANDLE pipe = CreateFileW(PipeChannel::MakePipeName(suffix), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // dacl points into the descriptor sd, so sd may be freed only after the loop has read the
    // entries. The descriptor is a copy, which is why the pipe can be closed at once.
    ASSERT_EQ(ERROR_SUCCESS, GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &dacl, nullptr, &sd));
    CloseHandle(pipe);
    ASSERT_NE(nullptr, dacl);
    std::vector<std::wstring> sids;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        wchar_t* text = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &text));
        sids.push_back(text);
        LocalFree(text);
    }
    LocalFree(sd);
    ASSERT_EQ(3u, sids.size());
    // The first two are the well-known ids of the local system and of the built-in administrators
    // group. The third belongs to an account, so only its fixed beginning can be compared.
    EXPECT_EQ(L"S-1-5-18", sids[0]);
    EXPECT_EQ(L"S-1-5-32-544", sids[1]);
    EXPECT_EQ(0u, sids[2].find(L"S-1-5-21-")) << "the current user";
}

TEST(PipeChannel, ACloseWrittenWithoutAnAnswerEndsAWaitingServer) {
    const RcString suffix = UniqueSuffix();
    PipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    PipeChannel client;
    ASSERT_TRUE(client.Open(false, suffix));
    // Both ends live on this thread, so the write has to return before the server reads anything.
    EXPECT_TRUE(client.WriteMessage(L"CLOSE", false));
    int value = 0;
    EXPECT_FALSE(server.ReceiveNumber(value));
}

TEST(PipeChannel, ABrokenPipeIsNoNumber) {
    const RcString suffix = UniqueSuffix();
    PipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    {
        // The inner scope closes the client end, so the server is left with a broken pipe. Its
        // calls must then return with a failure or an empty answer and not wait.
        PipeChannel client;
        ASSERT_TRUE(client.Open(false, suffix));
    }
    int value = 0;
    EXPECT_FALSE(server.ReceiveNumber(value));
    EXPECT_TRUE(server.SendNumber(1).IsEmpty());
}

}  // namespace
