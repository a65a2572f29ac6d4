// What the provider offers the downloader, without showing its dialog.
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "stubs/setup/prerequisites/UrlHostName.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The outcome of one GetStored call, with the strings as the call left them.
struct Offer {
    bool given;
    std::wstring user;
    std::wstring password;
};

Offer Stored(CredentialsProvider& provider) {
    // Both strings start with a marker, so a caller can tell an empty value that was written from
    // a string that was not touched.
    RcString user = L"before", password = L"before";
    const bool given = provider.GetStored(user, password);
    return {given, user.Std(), password.Std()};
}

}  // namespace

// Walks one provider through offer, Disarm and Arm. Disarm only holds the credentials back: Arm
// makes the same ones available again without setting them a second time.
TEST(CredentialsProvider, CommandLineCredentialsServeProxiesOncePerAttempt) {
    CredentialsProvider provider;
    provider.SetCredentials(L"u", L"");  // "/username" without "/password"
    provider.SetKind(CredentialsKind::kProxy);
    provider.SetUrl(L"http://files.example/x.exe");
    const Offer first = Stored(provider);
    EXPECT_TRUE(first.given);
    EXPECT_EQ(L"u", first.user);
    EXPECT_EQ(L"", first.password);

    // Used for this attempt: the next refusal goes to the dialog.
    provider.Disarm();
    EXPECT_FALSE(Stored(provider).given);
    RcString user, password;
    // Command-line credentials do not count as entered; GetEntered reports only what the dialog
    // took.
    EXPECT_FALSE(provider.GetEntered(user, password));
    provider.Arm();
    EXPECT_TRUE(Stored(provider).given);

    // Never to a server, an FTP server or a share.
    for (CredentialsKind kind : {CredentialsKind::kServer, CredentialsKind::kFtp, CredentialsKind::kShare}) {
        // The provider is still armed from the call above, so it is the kind alone that makes each
        // of these requests fail.
        provider.SetKind(kind);
        const Offer offer = Stored(provider);
        EXPECT_FALSE(offer.given) << static_cast<int>(kind);
        // A refused request leaves the caller's strings as they were.
        EXPECT_EQ(L"before", offer.user);
    }
}

TEST(CredentialsProvider, NothingHeldOffersNothingAndNoUiShowsNoDialog) {
    CredentialsProvider provider;
    provider.SetKind(CredentialsKind::kProxy);
    EXPECT_FALSE(Stored(provider).given);
    // A password without a user name counts as holding nothing.
    provider.SetCredentials(L"", L"secret");
    EXPECT_FALSE(Stored(provider).given);

    provider.SetNoUi(true);
    provider.SetUrl(L"http://files.example/x.exe");
    // The unsigned difference of two tick counts stays right even if the counter wraps between
    // them.
    const DWORD before = GetTickCount();
    EXPECT_FALSE(provider.ShowDialog(nullptr));
    EXPECT_LT(GetTickCount() - before, 1000u);  // answered at once, nothing waited for a user
    RcString user, password;
    EXPECT_FALSE(provider.GetEntered(user, password));
}

// Without an explicit host the name comes from the address, stripped of user info, port and path
// but with its letter case kept. Once SetHost has been called, that name takes precedence.
TEST(CredentialsProvider, TheRefusingHostIsTheProxyOrTheUrlsHost) {
    CredentialsProvider provider;
    provider.SetUrl(L"https://me:pw@Files.Example:8443/a/b?c");
    EXPECT_EQ(L"Files.Example", provider.GetRefusingHost().Std());
    provider.SetHost(L"proxy.local");
    EXPECT_EQ(L"proxy.local", provider.GetRefusingHost().Std());
}

TEST(CredentialsProvider, UrlHostNames) {
    struct Case {
        const wchar_t* url;
        const wchar_t* host;
    } cases[] = {
        {L"http://files.example/x.exe", L"files.example"},
        {L"http://files.example", L"files.example"},
        {L"ftp://user:p@ss@ftp.example:21/pub/x", L"ftp.example"},
        {L"http://[::1]:8080/x", L"[::1]"},
        {L"http://127.0.0.1:8080?x=1", L"127.0.0.1"},
        {L"\\\\server\\share\\x.exe", L"server"},
        {L"file://server/share/x.exe", L"server"},
        {L"FILE:////server/share/x.exe", L"server"},
        {L"file:///C:/dl/x.exe", L""},
        {L"file:C:\\dl\\x.exe", L""},
        {L"C:\\dl\\x.exe", L""},
        {L"relative/path://odd", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(c.host), GetUrlHostName(c.url).Std()) << c.url;
    }
}
