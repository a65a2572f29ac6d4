#pragma once
// Points the prefix's proxy ("Internet Settings" of HKCU) at the loopback test
// proxy while it lives, restoring the values found: the test program's own
// prefix has no proxy, so without it the setup's connectivity probe finds no
// internet. Loopback addresses bypass the proxy.
#include <windows.h>
#include <vector>

namespace updaterun {

class UpdateRunProxy {
public:
    // The loopback servers' proxy, or a proxy of the test's own on port.
    UpdateRunProxy() : UpdateRunProxy(0) {}
    explicit UpdateRunProxy(unsigned short port);
    ~UpdateRunProxy();
    UpdateRunProxy(const UpdateRunProxy&) = delete;
    UpdateRunProxy& operator=(const UpdateRunProxy&) = delete;
    bool IsSet() const { return set_; }

private:
    struct Saved {
        const wchar_t* name;
        bool had;
        DWORD type;
        std::vector<BYTE> data;
    };
    bool Set(const wchar_t* name, DWORD type, const void* data, DWORD size);

    HKEY key_ = nullptr;
    bool set_ = false;
    std::vector<Saved> saved_;
};

}  // namespace updaterun
