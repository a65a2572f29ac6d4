// The edit family's property exchange against a real session: typing
// publishes each change once and is not written back, loading does not
// save, the dialog's own TwDdxLoad and TwDlgReset, indirect properties, the
// saving counter seen across threads, and the CR/LF rebuild.
#include "stubs/setup/nativeui/EditControlBase.h"

#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/FakeControlHost.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace control_test;

namespace {

constexpr int32_t kVisibleEnabled = 0x3;
constexpr int32_t kIndirect = 0x8;
constexpr int32_t kMultiline = 0x10000;

// A session with EDITPROP = "start", PTR naming TARGET, a dialog window
// with a host over it, and the session's stand-in on the dispatcher.
class EditExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(package_.SetProperty(L"EDITPROP", L"start"));
        ASSERT_TRUE(package_.SetProperty(L"PTR", L"TARGET"));
        ASSERT_TRUE(package_.SetProperty(L"TARGET", L"target start"));
        ASSERT_TRUE(package_.Open());
        ASSERT_TRUE(dialog_.Open(80, 80, 360, 200, L"Edit exchange"));
        ASSERT_TRUE(otherDialog_.Open(460, 80, 100, 60, L"Other"));
        host_.window = dialog_;
        host_.dbSupport = package_.Db();
        host_.dispatcher = &dispatcher_;
        session_ = std::make_unique<SessionStandIn>(&dispatcher_, package_.Db());
    }
    void TearDown() override {
        for (auto& edit : edits_)
            edit->UnsubscribeEvents();
        edits_.clear();
        session_.reset();
        dialog_.DestroyWindow();
        otherDialog_.DestroyWindow();
    }

    // Built, initialised, subscribed and loaded as the dialog does it.
    TestEditControl* AddEdit(const std::wstring& property, int32_t attributes = kVisibleEnabled,
                             DWORD style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP) {
        records_.push_back(std::make_unique<MergedControlRecord>(
            RecordValues(L"D1", L"Edit" + std::to_wstring(records_.size()), L"Edit", 12, 12 + 24 * static_cast<int>(records_.size()),
                         180, 18, attributes, property)));
        auto edit = std::make_unique<TestEditControl>(&host_, nullptr, style);
        edit->SetRecord(records_.back().get());
        edit->Create();
        edit->Init();
        edit->Show(true);
        edit->SubscribeEvents();
        edit->DdxLoad();
        edits_.push_back(std::move(edit));
        return edits_.back().get();
    }

    std::wstring Property(const std::wstring& name) { return package_.Db()->GetProperty(name); }

    // Posts the characters from another thread, as typing would, and serves
    // the messages until the edit reported that many changes.
    void TypeFromAnotherThread(TestEditControl* edit, const std::wstring& characters) {
        const int before = edit->changes.load();
        HWND window = edit->GetWindow();
        std::thread typist([window, characters] {
            for (wchar_t c : characters)
                PostMessageW(window, WM_CHAR, c, 1);
        });
        typist.join();
        EXPECT_TRUE(PumpUntil([&] { return edit->changes.load() >= before + static_cast<int>(characters.size()); }));
    }

    UiTestPackage package_;
    EventDispatcher dispatcher_;
    FakeControlHost host_;
    TestDialogWindow dialog_;
    TestDialogWindow otherDialog_;
    std::unique_ptr<SessionStandIn> session_;
    std::vector<std::unique_ptr<MergedControlRecord>> records_;
    std::vector<std::unique_ptr<TestEditControl>> edits_;
};

}  // namespace

TEST_F(EditExchangeTest, TypingPublishesEachChangeOnceAndIsNotWrittenBack) {
    ScopedUiState state(UiState{&dispatcher_, package_.Db(), false, false, nullptr});
    TestEditControl* edit = AddEdit(L"EDITPROP");
    EXPECT_EQ(L"start", WindowText(edit->GetWindow()));
    SendMessageW(edit->GetWindow(), EM_SETSEL, 0, -1);  // typing replaces the selection

    SetTextCounter setTexts;
    ASSERT_TRUE(setTexts.SubclassWindow(edit->GetWindow()));
    TypeFromAnotherThread(edit, L"abc");

    const auto seen = session_->GetSeen();
    ASSERT_EQ(3u, seen.size());
    const wchar_t* const texts[] = {L"a", L"ab", L"abc"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(EventIds::SetPropertyVerbatim, seen[i].id);
        EXPECT_EQ(L"EDITPROP", seen[i].arg1);
        EXPECT_EQ(texts[i], seen[i].arg2);
        EXPECT_EQ(GetCurrentThreadId(), seen[i].thread);
    }
    EXPECT_EQ(L"abc", Property(L"EDITPROP"));
    EXPECT_EQ(L"abc", WindowText(edit->GetWindow()));
    EXPECT_EQ(0, setTexts.count.load());
    EXPECT_FALSE(edit->IsSaving());

    // TwDdxLoad for another window changes nothing; for its own dialog it
    // loads, and loading does not save.
    ASSERT_TRUE(package_.Db()->SetProperty(L"EDITPROP", L"from the session"));
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(otherDialog_))));
    EXPECT_EQ(L"abc", WindowText(edit->GetWindow()));
    EXPECT_EQ(0, setTexts.count.load());
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwDdxLoad, WindowValue(dialog_))));
    EXPECT_EQ(L"from the session", WindowText(edit->GetWindow()));
    EXPECT_EQ(1, setTexts.count.load());
    EXPECT_EQ(3u, session_->Count(EventIds::SetPropertyVerbatim));
    EXPECT_FALSE(edit->IsLoading());
}

TEST_F(EditExchangeTest, ResetPublishesTheValueReadAtInit) {
    ScopedUiState state(UiState{&dispatcher_, package_.Db(), false, false, nullptr});
    TestEditControl* edit = AddEdit(L"EDITPROP");
    TestEditControl* unset = AddEdit(L"UNSETPROP");
    EXPECT_EQ(L"start", edit->GetInitialValue());
    SendMessageW(edit->GetWindow(), EM_SETSEL, 0, -1);
    TypeFromAnotherThread(edit, L"zz");
    TypeFromAnotherThread(unset, L"q");
    ASSERT_EQ(L"zz", Property(L"EDITPROP"));
    ASSERT_EQ(L"q", Property(L"UNSETPROP"));

    // Another dialog's reset is not ours.
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::TwDlgReset, WindowValue(otherDialog_))));
    EXPECT_EQ(L"zz", Property(L"EDITPROP"));

    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwDlgReset, WindowValue(dialog_))));
    EXPECT_EQ(L"start", Property(L"EDITPROP"));
    EXPECT_EQ(L"start", WindowText(edit->GetWindow()));
    // Empty at Init: the property is set to the empty text.
    EXPECT_EQ(L"", Property(L"UNSETPROP"));
    EXPECT_EQ(L"", WindowText(unset->GetWindow()));
    size_t resets = 0;
    for (const auto& seen : session_->GetSeen()) {
        if (seen.id == EventIds::SetProperty) {
            ++resets;
            EXPECT_TRUE((seen.arg1 == L"EDITPROP" && seen.arg2 == L"start") || (seen.arg1 == L"UNSETPROP" && seen.arg2.empty()))
                << std::string(seen.arg1.begin(), seen.arg1.end());
        }
    }
    EXPECT_EQ(2u, resets);
}

TEST_F(EditExchangeTest, AnIndirectEditBindsToThePropertyItsPropertyNames) {
    ScopedUiState state(UiState{&dispatcher_, package_.Db(), false, false, nullptr});
    TestEditControl* edit = AddEdit(L"PTR", kVisibleEnabled | kIndirect);
    EXPECT_EQ(L"target start", WindowText(edit->GetWindow()));
    SendMessageW(edit->GetWindow(), EM_SETSEL, 0, -1);
    TypeFromAnotherThread(edit, L"x");
    EXPECT_EQ(L"x", Property(L"TARGET"));
    EXPECT_EQ(L"TARGET", Property(L"PTR"));
    ASSERT_EQ(1u, session_->GetSeen().size());
    EXPECT_EQ(L"TARGET", session_->GetSeen()[0].arg1);

    // Changes of TARGET reach the window, changes of PTR do not.
    ASSERT_TRUE(package_.Db()->SetProperty(L"TARGET", L"y"));
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"TARGET")));
    EXPECT_EQ(L"y", WindowText(edit->GetWindow()));
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"PTR")));
    EXPECT_EQ(L"y", WindowText(edit->GetWindow()));
}

TEST_F(EditExchangeTest, APropertyChangeWhileAnotherThreadSavesChangesNothing) {
    ScopedUiState state(UiState{&dispatcher_, package_.Db(), false, false, nullptr});
    TestEditControl* edit = AddEdit(L"EDITPROP");
    SetTextCounter setTexts;
    ASSERT_TRUE(setTexts.SubclassWindow(edit->GetWindow()));

    // The publisher thread holds its save open inside the session's 5048.
    HANDLE inSave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    session_->beforeSetting = [&](const Event& event) {
        if (event.Id != EventIds::SetPropertyVerbatim)
            return;
        SetEvent(inSave);
        WaitForSingleObject(release, 10000);
    };
    bool published = false;
    std::thread publisher([&] { published = dispatcher_.Publish(Event(EventIds::TwDdxSave, WindowValue(dialog_))); });
    // The save reads the window text through this thread's messages.
    ASSERT_EQ(WAIT_OBJECT_0, WaitServingMessages(&inSave, 1, 10000));
    EXPECT_TRUE(edit->IsSaving());

    // The installer thread's view of the change, here on the UI thread.
    ASSERT_TRUE(package_.Db()->SetProperty(L"EDITPROP", L"meanwhile"));
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"EDITPROP")));
    EXPECT_EQ(L"start", WindowText(edit->GetWindow()));
    EXPECT_EQ(0, setTexts.count.load());

    SetEvent(release);
    publisher.join();
    EXPECT_TRUE(published);
    EXPECT_FALSE(edit->IsSaving());
    ASSERT_EQ(1u, session_->Count(EventIds::SetPropertyVerbatim));
    EXPECT_EQ(L"start", session_->GetSeen()[0].arg2);
    EXPECT_NE(GetCurrentThreadId(), session_->GetSeen()[0].thread);
    session_->beforeSetting = nullptr;
    CloseHandle(inSave);
    CloseHandle(release);
}

TEST_F(EditExchangeTest, AMultiLineEditShowsCrLfLineEnds) {
    ScopedUiState state(UiState{&dispatcher_, package_.Db(), false, false, nullptr});
    ASSERT_TRUE(package_.Db()->SetProperty(L"LINES", L"a\rb\nc"));
    TestEditControl* multi = AddEdit(L"LINES", kVisibleEnabled | kMultiline, ES_MULTILINE | WS_BORDER);
    TestEditControl* single = AddEdit(L"LINES", kVisibleEnabled, ES_MULTILINE | WS_BORDER);
    EXPECT_EQ(L"a\r\nb\r\nc", WindowText(multi->GetWindow()));
    EXPECT_EQ(3, SendMessageW(multi->GetWindow(), EM_GETLINECOUNT, 0, 0));
    // Without the Multiline attribute the value goes in as it is.
    EXPECT_EQ(L"a\rb\nc", WindowText(single->GetWindow()));
}

TEST(EditControlBaseLineBreaks, RebuildsEveryLineEndAsCrLf) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } rows[] = {
        {L"", L""},
        {L"abc", L"abc"},
        {L"a\rb\nc", L"a\r\nb\r\nc"},
        {L"a\r\nb", L"a\r\nb"},
        // A leading line end gives no empty first line.
        {L"\r\nx", L"x"},
        {L"\rx", L"x"},
        {L"\n\nx", L"x"},
        // Empty lines inside are kept.
        {L"a\r\n\r\nb", L"a\r\n\r\nb"},
        {L"a\n\nb", L"a\r\n\r\nb"},
        {L"a\r\r", L"a\r\n\r\n"},
        {L"a\n", L"a\r\n"},
    };
    for (const auto& row : rows) {
        std::wstring escaped;
        for (const wchar_t* p = row.in; *p; ++p)
            escaped += *p == L'\r' ? L"\\r" : *p == L'\n' ? L"\\n" : std::wstring(1, *p);
        EXPECT_EQ(row.out, EditControlBase::RebuildLineBreaks(row.in)) << std::string(escaped.begin(), escaped.end());
    }
}
