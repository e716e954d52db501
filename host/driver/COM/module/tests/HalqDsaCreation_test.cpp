/*
 * Follows the driver object's lifetime from creation to release, once through CoCreateInstance and
 * once through the library's own class object, and watches DllCanUnloadNow change with it. No
 * session is opened, so no simulator is needed.
 */
#include <gtest/gtest.h>

#include "COM/module/ComModule.h"
#include "COM/resources/HalqDsaIds.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"

namespace {

using platform::com::ComPtr;

// Declared first in a test, it is destroyed last, so the interface pointers are released before
// COM shuts down.
struct ComThread {
    ComThread() { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    ~ComThread() { CoUninitialize(); }
};

TEST(HalqDsaCreation, AClientCreatesTheDriverObjectAndTheLibraryUnloadsAfterItsRelease)
{
    ComThread com;
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(CLSID_HalqDsa, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid()), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    // The identity is the first interface of the map, whichever interface is asked for it.
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(support.get()), static_cast<void*>(object.get()));
    ComPtr<IProvideClassInfo2> classInfo;
    ASSERT_EQ(object->QueryInterface(IID_IProvideClassInfo2, classInfo.putVoid()), S_OK);
    ComPtr<IUnknown> again;
    // COM identity: asking any interface of an object for IUnknown must give the same pointer.
    ASSERT_EQ(classInfo->QueryInterface(IID_IUnknown, again.putVoid()), S_OK);
    EXPECT_EQ(again.get(), object.get());
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProvideClassInfo2), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);

    again.reset();
    classInfo.reset();
    support.reset();
    // Three references are gone, but the one in `object` alone still keeps the library loaded.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    object.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(HalqDsaCreation, TheClassObjectComesFromTheLibraryEntryPoint)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_HalqDsa, IID_IClassFactory, factory.putVoid()), S_OK);
    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ISupportErrorInfo, object.putVoid()), S_OK);
    ComPtr<IUnknown> aggregated;
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(object.get(), IID_IUnknown, aggregated.putVoid()), CLASS_E_NOAGGREGATION);
    object.reset();
    // `factory` is still held here: a reference to the class object does not keep the library
    // loaded, only created objects do.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // The repeated-capability classes are registered but never made through a factory.
    ComPtr<IClassFactory> none;
    EXPECT_EQ(DllGetClassObject(CLSID_HalqDsaChannel, IID_IClassFactory, none.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
}

} // namespace
