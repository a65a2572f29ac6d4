#include <winsock2.h>

#include "tests/e2e/CredentialsRunProxy.h"

#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char kGoodAuthorization[] = "Basic dTpwQHNz";  // u:p@ss

// started is true only when every function was found and WSAStartup succeeded: the && chain stops
// at the first null pointer, before startup is called. The destructor calls cleanup only then, so
// the two stay paired.
struct Winsock : LibraryHandle {
    Winsock() : LibraryHandle(LoadSystemLibrary(L"ws2_32.dll")) {
        startup = GetFunction<decltype(startup)>("WSAStartup");
        cleanup = GetFunction<decltype(cleanup)>("WSACleanup");
        socket = GetFunction<decltype(socket)>("socket");
        bind = GetFunction<decltype(bind)>("bind");
        listen = GetFunction<decltype(listen)>("listen");
        accept = GetFunction<decltype(accept)>("accept");
        recv = GetFunction<decltype(recv)>("recv");
        send = GetFunction<decltype(send)>("send");
        shutdown = GetFunction<decltype(shutdown)>("shutdown");
        closesocket = GetFunction<decltype(closesocket)>("closesocket");
        getsockname = GetFunction<decltype(getsockname)>("getsockname");
        connect = GetFunction<decltype(connect)>("connect");
        WSADATA data = {};
        started = startup && cleanup && socket && bind && listen && accept && recv && send && shutdown &&
                  closesocket && getsockname && connect && startup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() override {
        if (started) cleanup();
    }

    int(WINAPI* startup)(WORD, WSADATA*) = nullptr;
    int(WINAPI* cleanup)() = nullptr;
    SOCKET(WINAPI* socket)(int, int, int) = nullptr;
    int(WINAPI* bind)(SOCKET, const sockaddr*, int) = nullptr;
    int(WINAPI* listen)(SOCKET, int) = nullptr;
    SOCKET(WINAPI* accept)(SOCKET, sockaddr*, int*) = nullptr;
    int(WINAPI* recv)(SOCKET, char*, int, int) = nullptr;
    int(WINAPI* send)(SOCKET, const char*, int, int) = nullptr;
    int(WINAPI* shutdown)(SOCKET, int) = nullptr;
    int(WINAPI* closesocket)(SOCKET) = nullptr;
    int(WINAPI* getsockname)(SOCKET, sockaddr*, int*) = nullptr;
    int(WINAPI* connect)(SOCKET, const sockaddr*, int) = nullptr;
    bool started = false;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The value of a header in a request head, empty when absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
    const std::string wanted = Lower(name) + ":";
    // The first line break ends the request line, so the headers start behind it. In "GET /
    // HTTP/1.1\r\nHost: a\r\n" it is at 14, the header runs from 16 to 23, and as 23 + 2 equals
    // the size of 25 the loop then ends.
    size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        start += 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Comparing from the start of the line, colon included, keeps Authorization from matching
        // a Proxy-Authorization line. The first match wins when a header comes twice.
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            size_t value = wanted.size();
            while (value < line.size() && line[value] == ' ') ++value;
            return line.substr(value);
        }
        start = end;
    }
    return std::string();
}

// extra is either empty or whole header lines with their own line breaks. Content-Length tells a
// keep-alive client where the answer ends while the connection stays open.
std::string Answer(int status, const char* reason, const std::string& extra, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra +
           "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

struct CredentialsRunProxy::State {
    Mode mode;
    Winsock api;
    SOCKET listener = INVALID_SOCKET;
    unsigned short port = 0;
    std::thread acceptor;
    mutable std::mutex lock;
    std::vector<SOCKET> clients;
    std::vector<std::thread> servers;
    std::string requests;
    size_t count = 0;
    bool stopping = false;

    void AcceptLoop() {
        for (;;) {
            const SOCKET client = api.accept(listener, nullptr, nullptr);
            // Taken only after accept has returned, since holding it through the wait would block
            // the getters and the destructor. Once stopping is set, a connection that still comes
            // in is closed unserved.
            std::lock_guard<std::mutex> hold(lock);
            if (client == INVALID_SOCKET || stopping) {
                if (client != INVALID_SOCKET) api.closesocket(client);
                return;
            }
            clients.push_back(client);
            servers.emplace_back([this, client] { Serve(client); });
        }
    }

    // Keep-alive: requests on one connection until the client closes it.
    void Serve(SOCKET client) {
        // Bytes received but not yet used. It outlives a round because one receive may bring half
        // a request or the start of the next one.
        std::string pending;
        char buffer[4096];
        for (;;) {
            const size_t headEnd = pending.find("\r\n\r\n");
            if (headEnd == std::string::npos) {
                const int got = api.recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                pending.append(buffer, static_cast<size_t>(got));
                continue;
            }
            const std::string head = pending.substr(0, headEnd + 2);
            // Without a Content-Length atoi gets an empty string and gives 0, so the request
            // counts as having no body. With the head ending at 100 and a length of 5, the request
            // is complete at 100 + 4 + 5 = 109 bytes.
            const size_t length = static_cast<size_t>(std::atoi(HeaderValue(head, "Content-Length").c_str()));
            if (pending.size() < headEnd + 4 + length) {
                const int got = api.recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                pending.append(buffer, static_cast<size_t>(got));
                continue;
            }
            pending.erase(0, headEnd + 4 + length);
            {
                // Recorded before the answer goes out, so a client that has its answer is already
                // counted.
                std::lock_guard<std::mutex> hold(lock);
                requests += head + "\r\n";
                ++count;
            }
            const std::string reply = Reply(head);
            if (api.send(client, reply.data(), static_cast<int>(reply.size()), 0) != static_cast<int>(reply.size()))
                return;
        }
    }

    std::string Reply(const std::string& head) const {
        if (mode == Mode::kProxyAuth && HeaderValue(head, "Proxy-Authorization") != kGoodAuthorization)
            return Answer(407, "Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"tw proxy\"\r\n",
                          "proxy credentials");
        if (mode == Mode::kServerAuth && HeaderValue(head, "Authorization") != kGoodAuthorization)
            return Answer(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"tw site\"\r\n", "credentials");
        return Answer(200, "OK", std::string(), "<html><body>online</body></html>");
    }
};

CredentialsRunProxy::CredentialsRunProxy(Mode mode) : state_(new State) {
    State& s = *state_;
    s.mode = mode;
    // Each early return leaves port at 0 and no thread running; the destructor allows for that
    // with its joinable and INVALID_SOCKET checks.
    if (!s.api.started) return;
    s.listener = s.api.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s.listener == INVALID_SOCKET) return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1 in network order
    address.sin_port = 0;
    int size = sizeof address;
    if (s.api.bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        s.api.listen(s.listener, 16) != 0 ||
        s.api.getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        s.api.closesocket(s.listener);
        s.listener = INVALID_SOCKET;
        return;
    }
    // Swaps network to host order by hand, as ntohs is not among the loaded functions: port 8080
    // is 0x1F90, is read as 0x901F and becomes 0x1F90 again.
    s.port = static_cast<unsigned short>(((address.sin_port & 0xFF) << 8) | ((address.sin_port >> 8) & 0xFF));
    s.acceptor = std::thread([&s] { s.AcceptLoop(); });
}

CredentialsRunProxy::~CredentialsRunProxy() {
    State& s = *state_;
    if (s.acceptor.joinable()) {
        {
            std::lock_guard<std::mutex> hold(s.lock);
            // Must be set before the waking connection is made, or AcceptLoop would serve it and
            // go back to waiting.
            s.stopping = true;
        }
        // A connection of its own wakes the accept (closing the listener
        // under a blocked accept is not relied on).
        const SOCKET wake = s.api.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = 0x0100007F;
        address.sin_port = static_cast<unsigned short>(((s.port & 0xFF) << 8) | ((s.port >> 8) & 0xFF));
        if (wake != INVALID_SOCKET) s.api.connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
        s.acceptor.join();
        if (wake != INVALID_SOCKET) s.api.closesocket(wake);
    }
    // With the accepting thread joined, clients and servers no longer change, so they are walked
    // without the lock.
    if (s.listener != INVALID_SOCKET) s.api.closesocket(s.listener);
    // Ends the receives the servers wait in.
    for (SOCKET client : s.clients) s.api.shutdown(client, SD_BOTH);
    // The sockets are closed only after the join: a handle closed earlier could still be in use by
    // recv or send in its thread.
    for (std::thread& server : s.servers) server.join();
    for (SOCKET client : s.clients) s.api.closesocket(client);
}

unsigned short CredentialsRunProxy::Port() const { return state_->port; }

std::string CredentialsRunProxy::Requests() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->requests;
}

size_t CredentialsRunProxy::RequestCount() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->count;
}
