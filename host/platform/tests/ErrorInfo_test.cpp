/*
 * Checks the error object that SetErrorInfo and GetErrorInfo keep for each thread, and the field
 * copies made by the object CreateErrorInfo returns. makeError fills a new object through
 * ICreateErrorInfo and hands back its IErrorInfo side; the tests put that in the calling thread's
 * slot, and descriptionOf tells the objects apart when they come out. A successful GetErrorInfo
 * empties the slot, so the order of set and get calls matters within a test.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/OleAuto.h"
#include "platform/com/ErrorInfo.h"

namespace {

using platform::com::ComPtr;

// The fields are written through ICreateErrorInfo, then As asks the same object for IErrorInfo;
// that second reference keeps the object alive once create goes out of scope.
ComPtr<IErrorInfo> makeError(const char16_t* description, REFGUID guid = GUID_NULL)
{
    ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(u"HalqDsa.HalqDsa.1"));
    create->SetGUID(guid);
    create->SetHelpFile(nullptr);
    create->SetHelpContext(3);
    ComPtr<IErrorInfo> error;
    EXPECT_EQ(create.As(&error), S_OK);
    return error;
}

std::u16string descriptionOf(IErrorInfo* error)
{
    // The getter hands over a BSTR that must be freed here. Taking the length from SysStringLen
    // keeps embedded NULs, and a null text becomes the empty string.
    BSTR text = nullptr;
    EXPECT_EQ(error->GetDescription(&text), S_OK);
    std::u16string out(text == nullptr ? u"" : std::u16string(text, SysStringLen(text)));
    SysFreeString(text);
    return out;
}

TEST(ErrorInfo, FieldsAreCopiedInAndOut)
{
    constexpr GUID kInterface = platform::MakeGuid("47ED5186-A398-11D4-BA58-000064657374");
    ComPtr<IErrorInfo> error = makeError(u"HalqDsa: failed", kInterface);
    EXPECT_EQ(descriptionOf(error.get()), u"HalqDsa: failed");
    GUID guid{};
    ASSERT_EQ(error->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, kInterface);
    // Starting from a non-null dummy proves that the getter itself wrote the null.
    BSTR helpFile = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(error->GetHelpFile(&helpFile), S_OK);
    EXPECT_EQ(helpFile, nullptr); // none given: a null text
    DWORD context = 0;
    ASSERT_EQ(error->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 3u);
    BSTR source = nullptr;
    ASSERT_EQ(error->GetSource(&source), S_OK);
    EXPECT_EQ(std::u16string(source), u"HalqDsa.HalqDsa.1");
    SysFreeString(source);
}

TEST(ErrorInfo, GetTakesTheObjectOffTheThread)
{
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
    EXPECT_EQ(none.get(), nullptr);

    ASSERT_EQ(SetErrorInfo(0, makeError(u"first").get()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, makeError(u"second").get()), S_OK); // replaces (the first is released: ASan)
    ComPtr<IErrorInfo> taken;
    ASSERT_EQ(GetErrorInfo(0, taken.put()), S_OK);
    EXPECT_EQ(descriptionOf(taken.get()), u"second");
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);

    ASSERT_EQ(SetErrorInfo(0, taken.get()), S_OK);
    ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK); // clears
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);

    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
}

TEST(ErrorInfo, EachThreadHasItsOwnAndThreadExitReleasesIt)
{
    // Set first, so that a slot shared between threads would show up as "main" in the other
    // thread.
    ASSERT_EQ(SetErrorInfo(0, makeError(u"main").get()), S_OK);

    ComPtr<IErrorInfo> left = makeError(u"left on the other thread");
    std::u16string seenThere = u"unset";
    std::thread other([&] {
        ComPtr<IErrorInfo> none;
        seenThere = GetErrorInfo(0, none.put()) == S_FALSE ? u"none" : descriptionOf(none.get());
        SetErrorInfo(0, left.get());
    });
    // seenThere is written by the other thread, so it may be read only after the join, which also
    // guarantees that the thread's slot has been torn down.
    other.join();
    EXPECT_EQ(seenThere, u"none");

    // The ended thread's slot let go of its reference: ours is the last one.
    EXPECT_EQ(left->AddRef(), 2u);
    EXPECT_EQ(left->Release(), 1u);

    ComPtr<IErrorInfo> mine;
    ASSERT_EQ(GetErrorInfo(0, mine.put()), S_OK);
    EXPECT_EQ(descriptionOf(mine.get()), u"main");
}

} // namespace
