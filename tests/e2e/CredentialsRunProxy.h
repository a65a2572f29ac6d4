#pragma once
// A proxy of one test on 127.0.0.1 (a port of its own, so that no other test
// program's requests reach it): it answers every request itself and records
// each request's line and headers. In kProxyAuth it answers 407 (realm "tw
// proxy") unless Proxy-Authorization is Basic u:p@ss; in kServerAuth it
// answers 401 (realm "tw site"), as a server would, unless Authorization is
// Basic u:p@ss. Accepted requests get a short HTML page. Winsock is loaded
// at run time (the test program does not link it).
#include <cstddef>
#include <memory>
#include <string>

class CredentialsRunProxy {
public:
    enum class Mode { kProxyAuth, kServerAuth };

    explicit CredentialsRunProxy(Mode mode);
    ~CredentialsRunProxy();
    CredentialsRunProxy(const CredentialsRunProxy&) = delete;
    CredentialsRunProxy& operator=(const CredentialsRunProxy&) = delete;

    // 0 when it could not listen.
    unsigned short Port() const;
    // Every request so far: its line and headers as received, then an empty
    // line.
    std::string Requests() const;
    size_t RequestCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
