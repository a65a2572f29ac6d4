/*
 * Exercises both ends of UiPipeChannel over real named pipes inside one process. In most tests the
 * server end runs Serve on a second thread while the test thread plays the client, forwarding
 * messages, setting a final result and shutting down; two tests put a raw pipe in the server's
 * place to see or choose the exact messages. The server end must be open before a client tries to
 * connect. What the serving thread writes into plain variables may be read only after it is
 * joined. Each pipe gets a fresh name, so tests do not meet each other's ends.
 */
#include "stubs/setup/eventsystem/UiPipeChannel.h"

#include "platform/core/Holders.h"
#include "platform/core/Printf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Pipe names are shared by the whole machine, so the process id keeps parallel runs apart and the
// counter keeps apart the pipes of one run: process 1234 gets "1234UiPipeTest1", then
// "1234UiPipeTest2".
std::wstring UniqueSuffix() {
    static std::atomic<int> counter{0};
    return WFormat(L"%luUiPipeTest%d", GetCurrentProcessId(), ++counter);
}

struct Message {
    uint32_t type;
    std::wstring text;
};

// A suspended child stands for the execute process: it has its own id and
// never connects; terminating it is its death.
class SuspendedChild {
public:
    // The main thread never runs, so the process lives until Kill. If it cannot be created the id
    // stays 0, which the tests check. The command line is a local array because CreateProcessW may
    // write into it.
    SuspendedChild() {
        wchar_t commandLine[] = L"cmd.exe /c exit 0";
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                           &si, &pi)) {
            process_.Reset(pi.hProcess);
            thread_.Reset(pi.hThread);
            id_ = pi.dwProcessId;
        }
    }
    ~SuspendedChild() { Kill(); }
    // TerminateProcess returns before the process is gone, hence the wait. The destructor calls
    // this again after a test's own Kill; the handle is still open then, and the wait returns at
    // once.
    void Kill() {
        if (process_) {
            TerminateProcess(process_.Get(), 1);
            WaitForSingleObject(process_.Get(), 5000);
        }
    }
    HANDLE Process() const { return process_.Get(); }
    DWORD Id() const { return id_; }

private:
    ScopedHandle process_;
    ScopedHandle thread_;
    DWORD id_ = 0;
};

std::wstring Repeat(wchar_t c, size_t n) { return std::wstring(n, c); }

// Joins a serving thread; when a failed assertion leaves early, closes the
// server first so that its wait ends.
class ServingThread {
public:
    // The body usually captures the test's locals by reference, so declare this object after them:
    // it is destroyed first and joins the thread while they still exist.
    ServingThread(UiPipeChannel& server, std::function<void()> body) : server_(server), thread_(std::move(body)) {}
    ~ServingThread() {
        // False after Join, so the normal path does nothing here. Destroying a std::thread that is
        // still joinable would end the program.
        if (thread_.joinable()) {
            server_.Shutdown();
            thread_.join();
        }
    }
    void Join() { thread_.join(); }

private:
    UiPipeChannel& server_;
    std::thread thread_;
};

// In bytes, 512 characters are 1024, just one chunk, and 1500 characters are 3000, split into
// 1024, 1024 and 952. The empty text must still arrive as a message of its own.
TEST(UiPipeChannelTest, ForwardedMessagesReachTheHandlerAndTheFinalResultComesBack) {
    // Texts around the 1024-byte chunk: one whole chunk, three chunks, empty.
    const std::vector<Message> messages = {
        {0x0A000000u, L"1: 0 2: 100 3: 0"},
        {0x01000000u | MB_ICONHAND, L"error text"},
        {0x05000000u, UiPipeChannel::JoinRecordFields({L"", L"app.exe", L"App Window"})},
        {0x08000000u, Repeat(L'a', 512)},
        {0x04000000u, Repeat(L'b', 1500)},
        {0x03000000u, L""},
    };
    const std::wstring suffix = UniqueSuffix();
    UiPipeChannel server;
    // Both ends live in this process, so each expects the test's own process id.
    server.ExpectPeer(GetCurrentProcessId(), nullptr);
    ASSERT_TRUE(server.Open(true, suffix));

    std::vector<Message> received;
    UiPipeChannel::ServeResult served;
    ServingThread serving(server, [&] {
        served = server.Serve([&](uint32_t type, const std::wstring& text) {
            received.push_back({type, text});
            // The size is taken after the push: the first message is answered with 1 - 3 = -2 and
            // the sixth with 3, which is the i - 2 checked below.
            return static_cast<int>(received.size()) - 3;  // negative answers too
        });
        server.Shutdown();
    });

    std::vector<int> answers;
    {
        UiPipeChannel client;
        client.ExpectPeer(GetCurrentProcessId(), nullptr);
        ASSERT_TRUE(client.Open(false, suffix));
        for (const Message& m : messages) answers.push_back(client.Forward(m.type, m.text));
        // A value above the range of a signed int, so a result passed through a signed conversion
        // that clips would be noticed.
        client.SetFinalResult(0xE0000002u);
    }  // the destructor sends the result
    serving.Join();

    ASSERT_EQ(messages.size(), received.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].type, received[i].type) << i;
        EXPECT_EQ(messages[i].text, received[i].text) << i;
        EXPECT_EQ(static_cast<int>(i) - 2, answers[i]) << i;
    }
    // Fields are joined with a separator between them, so the empty first field leaves one at the
    // very start.
    EXPECT_EQ(L"{&^&}app.exe{&^&}App Window", messages[2].text);
    EXPECT_TRUE(served.resultReceived);
    EXPECT_FALSE(served.peerLost);
    EXPECT_EQ(0xE0000002u, served.result);
}

// A raw server of the test's own records the client's side of the wire
// byte for byte and answers as the UI process would.
TEST(UiPipeChannelTest, ClientSpeaksTheExactWireSequence) {
    const std::wstring suffix = UniqueSuffix();
    // A single instance in message mode: each ReadFile below returns one whole message, so the
    // boundaries of the client's writes are recorded too.
    ScopedHandle raw(CreateNamedPipeW((L"\\\\.\\pipe\\ToServer" + suffix).c_str(), PIPE_ACCESS_DUPLEX,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                      nullptr));
    ASSERT_TRUE(raw.IsValid());
    std::vector<std::wstring> wire;
    std::thread peer([&] {
        ConnectNamedPipe(raw.Get(), nullptr);
        // One reply for each of the five messages expected: type, text, terminate type, result and
        // "CLOSE". The second reply is the handler's answer, which Forward returns as 2.
        const wchar_t* replies[] = {L"CLOSE", L"2", L"CLOSE", L"CLOSE", L"CLOSE"};
        for (const wchar_t* reply : replies) {
            std::vector<wchar_t> buffer(2048);
            DWORD read = 0;
            // The size is in bytes, so 2048 wide characters make 4096. The count read is divided
            // back into characters, which keeps trailing NULs in the record.
            if (!ReadFile(raw.Get(), buffer.data(), 4096, &read, nullptr)) return;
            wire.emplace_back(buffer.data(), read / sizeof(wchar_t));
            DWORD written = 0;
            WriteFile(raw.Get(), reply, static_cast<DWORD>(wcslen(reply) * sizeof(wchar_t)), &written, nullptr);
        }
        // The client's last "CLOSE" is answered by closing this end.
        std::vector<wchar_t> buffer(2048);
        DWORD read = 0;
        // Normally fails because the client has gone. A sixth message would be recorded and make
        // the sequence longer than expected.
        if (ReadFile(raw.Get(), buffer.data(), 4096, &read, nullptr))
            wire.emplace_back(buffer.data(), read / sizeof(wchar_t));
        raw.Close();
    });
    UiPipeChannel client;
    ASSERT_TRUE(client.Open(false, suffix));
    EXPECT_EQ(2, client.Forward(0x0A000000u, L"action start"));
    client.SetFinalResult(1602);
    client.Shutdown();
    // The wire record belongs to the peer thread until this join.
    peer.join();

    // 218103808 is 0x0D000000 in decimal. This type and the result are each sent as 20 characters
    // filled up with NULs, while an ordinary type such as 167772160 (0x0A000000) goes out at its
    // own length.
    std::wstring terminate = L"218103808";
    terminate.resize(20, L'\0');
    std::wstring result = L"1602";
    result.resize(20, L'\0');
    const std::vector<std::wstring> expected = {L"167772160", L"action start", terminate, result, L"CLOSE"};
    EXPECT_EQ(expected, wire);
    // Once the result has been sent, it must not be sent again by a later shutdown or the
    // destructor.
    EXPECT_FALSE(client.IsResultPending());
}

// The UI process's answer as the execute process reads it: what is no number
// (or nothing, from a UI process that died) answers 0 to Windows Installer.
TEST(UiPipeChannelTest, AnswersThatAreNoNumberGiveZero) {
    // An empty message and a closed pipe are separate cases: the first is a read that succeeds
    // with zero bytes, the second a read that fails.
    const struct {
        const char* label;
        std::wstring reply;
        bool hangUp;  // the server end goes away instead of replying
        int expected;
    } cases[] = {
        {"negative", L"-3", false, -3},
        {"not a number", L"abc", false, 0},
        {"empty message", L"", false, 0},
        {"server gone", L"", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring suffix = UniqueSuffix();
        ScopedHandle raw(CreateNamedPipeW((L"\\\\.\\pipe\\ToServer" + suffix).c_str(), PIPE_ACCESS_DUPLEX,
                                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                          nullptr));
        ASSERT_TRUE(raw.IsValid());
        std::thread peer([&] {
            ConnectNamedPipe(raw.Get(), nullptr);
            std::vector<wchar_t> buffer(2048);
            DWORD count = 0;
            ReadFile(raw.Get(), buffer.data(), 4096, &count, nullptr);  // the type
            // Ten bytes are the five characters of "CLOSE" without a terminator.
            WriteFile(raw.Get(), L"CLOSE", 10, &count, nullptr);
            ReadFile(raw.Get(), buffer.data(), 4096, &count, nullptr);  // the text
            if (!c.hangUp)
                WriteFile(raw.Get(), c.reply.data(), static_cast<DWORD>(c.reply.size() * sizeof(wchar_t)), &count,
                          nullptr);
            // Waits until the client has read the reply. Closing the server end earlier would
            // throw away data still in the pipe.
            FlushFileBuffers(raw.Get());
            raw.Close();
        });
        UiPipeChannel client;
        ASSERT_TRUE(client.Open(false, suffix));
        EXPECT_EQ(c.expected, client.Forward(0x0A000000u, L"action start"));
        peer.join();
    }
}

// Each 1024-byte chunk's text ends at its first NUL; the chunks after it
// still count.
TEST(UiPipeChannelTest, TextEndsAtTheFirstNulOfItsChunk) {
    // Built by count, because a NUL inside a plain literal would end the text there.
    const std::wstring nul(1, L'\0');
    // The second text has 600 + 1 + 2 + 600 = 1203 characters, in chunks of 512. The first chunk
    // is all x. The second holds 88 x, the NUL, yy and 421 z, and is cut after the 88 x. The third
    // brings the remaining 179 z, so 600 x and 179 z arrive.
    const struct {
        const char* label;
        std::wstring sent;
        std::wstring received;
    } cases[] = {
        {"one chunk", L"ab" + nul + L"cd", L"ab"},
        // 2406 bytes: the NUL sits in the second chunk, the third is whole.
        {"NUL in the middle chunk", Repeat(L'x', 600) + nul + L"yy" + Repeat(L'z', 600),
         Repeat(L'x', 600) + Repeat(L'z', 179)},
    };
    const std::wstring suffix = UniqueSuffix();
    UiPipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    std::vector<std::wstring> received;
    ServingThread serving(server, [&] {
        server.Serve([&](uint32_t, const std::wstring& text) {
            received.push_back(text);
            return 1;
        });
        server.Shutdown();
    });
    {
        UiPipeChannel client;
        ASSERT_TRUE(client.Open(false, suffix));
        for (const auto& c : cases) EXPECT_EQ(1, client.Forward(0x04000000u, c.sent)) << c.label;
        client.SetFinalResult(0);
    }
    serving.Join();
    ASSERT_EQ(2u, received.size());
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(cases[i].received, received[i]) << cases[i].label;
}

TEST(UiPipeChannelTest, HeldBackArgumentsTravelAsTheAnswerToMoreData) {
    const std::wstring suffix = UniqueSuffix();
    // 8 + 1200 + 4 = 1212 characters or 2424 bytes, so the answer is longer than two 1024-byte
    // chunks and has to come back whole.
    const std::wstring args = L"A=\"x y\" " + Repeat(L'P', 1200) + L"=\"1\"";
    UiPipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    bool answered = false;
    UiPipeChannel::ServeResult served;
    ServingThread serving(server, [&] {
        // Comes before Serve because the client asks for its arguments before it forwards
        // anything; afterwards the same connection goes on to carry messages.
        answered = server.AnswerMoreData(args);
        served = server.Serve([](uint32_t, const std::wstring&) { return 1; });
        server.Shutdown();
    });
    UiPipeChannel client;
    ASSERT_TRUE(client.Open(false, suffix));
    EXPECT_EQ(args, client.RequestMoreData());
    client.SetFinalResult(0);
    // The client object lives until the end of the test, so it is shut down by hand; otherwise the
    // join below would wait for a result that has not been sent.
    client.Shutdown();
    serving.Join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(served.resultReceived);
    EXPECT_EQ(0u, served.result);
}

TEST(UiPipeChannelTest, CloseInPlaceOfATypeEndsServingWithoutAResult) {
    const std::wstring suffix = UniqueSuffix();
    UiPipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    UiPipeChannel::ServeResult served;
    ServingThread serving(server, [&] {
        served = server.Serve([](uint32_t, const std::wstring&) { return 1; });
        server.Shutdown();
    });
    UiPipeChannel client;
    ASSERT_TRUE(client.Open(false, suffix));
    // A close on request is an orderly end: the peer does not count as lost, yet there is no
    // result, and the caller can tell this by kNoResult.
    EXPECT_EQ(L"", client.RequestClose());
    serving.Join();
    EXPECT_FALSE(served.peerLost);
    EXPECT_FALSE(served.resultReceived);
    EXPECT_EQ(UiPipeChannel::kNoResult, served.result);
}

// A client that goes away at any point of an exchange ends the serving loop
// at once with the failure result, never with success.
TEST(UiPipeChannelTest, ClientLostMidExchangeEndsServingWith1603) {
    // The count says how many entries of script are sent, so each case stops one step further into
    // the exchange, the last one between the terminate type and the result it announces.
    const struct {
        const char* when;
        int messagesBeforeDeath;  // raw messages the client writes, then it closes
    } cases[] = {{"right after connecting", 0}, {"after the type", 1}, {"after the text", 2},
                 {"after the terminate type", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const std::wstring suffix = UniqueSuffix();
        UiPipeChannel server;
        ASSERT_TRUE(server.Open(true, suffix));
        UiPipeChannel::ServeResult served;
        // Lets the test wait with a time limit; joining directly would hang for good if Serve did
        // not return. It is set after served is written.
        std::atomic<bool> done{false};
        ServingThread serving(server, [&] {
            served = server.Serve([](uint32_t, const std::wstring&) { return 1; });
            done = true;
        });
        const wchar_t* script[] = {L"167772160", L"text", L"218103808"};
        {
            // No final result is set, so the end of this block closes the pipe without one, as a
            // process that died would.
            UiPipeChannel client;
            ASSERT_TRUE(client.Open(false, suffix));
            for (int i = 0; i < c.messagesBeforeDeath; ++i) {
                if (i == 2) {
                    client.Post(script[i]);  // the answer is never read
                } else {
                    // Transact waits for the server's answer, so the server has taken this message
                    // before the next one is sent or the pipe is closed.
                    client.Transact(script[i]);
                }
            }
        }
        const auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) Sleep(10);
        ASSERT_TRUE(done);
        serving.Join();
        EXPECT_TRUE(served.peerLost);
        EXPECT_FALSE(served.resultReceived);
        // 1603 is Windows Installer's code for a fatal error during installation.
        EXPECT_EQ(1603u, served.result);
    }
}

TEST(UiPipeChannelTest, ChildThatDiesBeforeConnectingDoesNotHangTheServer) {
    SuspendedChild child;
    ASSERT_NE(0u, child.Id());
    UiPipeChannel server;
    // The process handle lets the server notice the child's death while no client is connected;
    // the id alone would only serve to check a peer that does connect.
    server.ExpectPeer(child.Id(), child.Process());
    ASSERT_TRUE(server.Open(true, UniqueSuffix()));
    std::atomic<bool> done{false};
    UiPipeChannel::ServeResult served;
    ServingThread serving(server, [&] {
        served = server.Serve([](uint32_t, const std::wstring&) { return 1; });
        done = true;
    });
    // Gives Serve time to return too early. While the child lives, the server has to go on
    // waiting.
    Sleep(100);
    EXPECT_FALSE(done);
    child.Kill();
    const auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) Sleep(10);
    // If the limit was reached, the test leaves here and the ServingThread destructor shuts the
    // server down, so a failure does not hang the run.
    ASSERT_TRUE(done);
    serving.Join();
    EXPECT_TRUE(served.peerLost);
    EXPECT_EQ(1603u, served.result);
}

TEST(UiPipeChannelTest, EndsRefuseAPeerThatIsNotTheExpectedProcess) {
    SuspendedChild child;
    ASSERT_NE(0u, child.Id());
    const std::wstring suffix = UniqueSuffix();
    UiPipeChannel server;
    server.ExpectPeer(child.Id(), child.Process());
    ASSERT_TRUE(server.Open(true, suffix));
    {
        // Came and went before the server listened.
        UiPipeChannel early;
        // The pipe exists as soon as Open has returned, so a client can connect and leave before
        // Serve waits for one. The server then finds a used-up connection and must not take it for
        // the child or for its death.
        ASSERT_TRUE(early.Open(false, suffix));
    }
    std::atomic<bool> done{false};
    UiPipeChannel::ServeResult served;
    ServingThread serving(server, [&] {
        served = server.Serve([](uint32_t, const std::wstring&) { return 1; });
        done = true;
    });
    Sleep(100);
    EXPECT_FALSE(done);

    // This process is not the child: the server hangs up on it and waits on.
    {
        UiPipeChannel intruder;
        ASSERT_TRUE(intruder.Open(false, suffix));
        // The server drops the connection without an answer, so the client gets an empty text, and
        // LastReadFailed tells it from an empty reply.
        EXPECT_EQ(L"", intruder.Transact(L"167772160"));
        EXPECT_TRUE(intruder.LastReadFailed());
    }
    Sleep(100);
    // Turning away a stranger must not end the serving loop, since the expected child may still
    // connect.
    EXPECT_FALSE(done);

    // The client side checks the server's process the same way.
    {
        UiPipeChannel client;
        // The server end belongs to this process and not to the child, so the ids differ and Open
        // has to fail and leave the channel closed.
        client.ExpectPeer(child.Id(), nullptr);
        EXPECT_FALSE(client.Open(false, suffix));
        EXPECT_FALSE(client.IsOpen());
    }

    // After the strangers, the child's death must still be noticed and end the loop with the
    // failure result.
    child.Kill();
    const auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) Sleep(10);
    ASSERT_TRUE(done);
    serving.Join();
    EXPECT_EQ(1603u, served.result);
}

TEST(UiPipeChannelTest, OpenFailsForASecondServerAndAMissingPipe) {
    const std::wstring suffix = UniqueSuffix();
    UiPipeChannel first;
    ASSERT_TRUE(first.Open(true, suffix));
    EXPECT_EQ(L"\\\\.\\pipe\\ToServer" + suffix, first.MakePipeName());
    UiPipeChannel second;
    // The first server already owns the name, so the second must not share it. Calls on the
    // channel that did not open have to fail quietly.
    EXPECT_FALSE(second.Open(true, suffix));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(L"", second.Transact(L"1"));
    // Filled beforehand to show that a failed ReadRequest clears the text instead of leaving the
    // old one.
    std::wstring text = L"stale";
    EXPECT_FALSE(second.ReadRequest(text));
    EXPECT_EQ(L"", text);

    UiPipeChannel client;
    EXPECT_FALSE(client.Open(false, UniqueSuffix()));
    // An unopened channel answers 0, the same as an answer that is no number.
    EXPECT_EQ(0, client.Forward(0x0A000000u, L"x"));
}

// Two installer threads forwarding at once must not interleave their pairs.
TEST(UiPipeChannelTest, ConcurrentForwardsKeepTheirPairsTogether) {
    const std::wstring suffix = UniqueSuffix();
    UiPipeChannel server;
    ASSERT_TRUE(server.Open(true, suffix));
    std::atomic<int> mismatches{0};
    std::atomic<int> handled{0};
    ServingThread serving(server, [&] {
        server.Serve([&](uint32_t type, const std::wstring& text) {
            // Each text is its own type in decimal, so a type followed by the other thread's text
            // is counted as a mismatch.
            if (WFormat(L"%u", type) != text) ++mismatches;
            ++handled;
            // The low 16 bits are the sender's loop index. For 0x0A000000 | 7 the text is
            // "167772167" and the answer 7, so a forwarder also notices an answer that belonged to
            // a different index.
            return static_cast<int>(type & 0xFFFF);
        });
        server.Shutdown();
    });
    UiPipeChannel client;
    ASSERT_TRUE(client.Open(false, suffix));
    std::atomic<int> wrongAnswers{0};
    // One client object is shared by both threads; the two bases differ in the high byte, so their
    // types never coincide.
    auto forwarder = [&](uint32_t base) {
        for (uint32_t i = 0; i < 50; ++i) {
            const uint32_t type = base | i;
            if (client.Forward(type, WFormat(L"%u", type)) != static_cast<int>(i)) ++wrongAnswers;
        }
    };
    std::thread a(forwarder, 0x0A000000u);
    std::thread b(forwarder, 0x04000000u);
    a.join();
    b.join();
    // Set after both forwarders are joined, so no message can follow the result.
    client.SetFinalResult(0);
    client.Shutdown();
    serving.Join();
    // Two threads with 50 messages each: none may be lost or handled twice.
    EXPECT_EQ(100, handled);
    EXPECT_EQ(0, mismatches);
    EXPECT_EQ(0, wrongAnswers);
}

}  // namespace
