/*
 * Calls the library's entry points directly and checks what they leave in the registry hives,
 * which classes they hand out and when they report the library free to unload. One table of
 * classes feeds both the check after registration and the check after removal. The choice of the
 * per-user hive lasts for the whole process, so the order of tests matters: the first test expects
 * the machine-wide hive and has to run before the one that installs for "USER", and the
 * failed-install test covers both hives.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "COM/module/ComModule.h"
#include "COM/resources/HalqDsaIds.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/Win32Error.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::win::RegistryRoot;

// `stem` is the version-independent ProgID; the versioned one is the stem with ".1" added, as in
// "HalqDsa.Channel" and "HalqDsa.Channel.1".
struct ClassRow {
    const CLSID* clsid;
    const char* stem;
};
// Both expectation helpers walk this table, so a class added to the library needs a row here or
// its keys go unchecked.
const ClassRow kClassRows[] = {
    {&CLSID_HalqDsa, "HalqDsa.HalqDsa"},
    {&CLSID_HalqDsaArmAlarm, "HalqDsa.ArmAlarm"},
    {&CLSID_HalqDsaArmSource, "HalqDsa.ArmSource"},
    {&CLSID_HalqDsaTriggerAlarm, "HalqDsa.TriggerAlarm"},
    {&CLSID_HalqDsaTriggerSource, "HalqDsa.TriggerSource"},
    {&CLSID_HalqDsaEvent, "HalqDsa.Event"},
    {&CLSID_HalqDsaChannel, "HalqDsa.Channel"},
    {&CLSID_HalqDsaIviDigitizerTriggerSource, "HalqDsa.IviDigitizerTriggerSource"},
    {&CLSID_HalqDsaIviDigitizerArmSource, "HalqDsa.IviDigitizerArmSource"},
    {&CLSID_HalqDsaIviScopeChannel, "HalqDsa.IviScopeChannel"},
    {&CLSID_HalqDsaDacChannel, "HalqDsa.DacChannel"},
    {&CLSID_HalqDsaTachChannel, "HalqDsa.TachChannel"},
    {&CLSID_HalqDsaDioChannel, "HalqDsa.DioChannel"},
    {&CLSID_HalqDsaInternalReference, "HalqDsa.InternalReference"},
    {&CLSID_HalqDsaAlarm, "HalqDsa.Alarm"},
    {&CLSID_HalqDsaDevice, "HalqDsa.Device"},
};

// An empty `name` asks for the key's default value. A failed read gives "(absent)", which keeps a
// missing value apart from one that is present but empty.
std::string Read(RegistryRoot root, const std::string& key, const char* name = "")
{
    std::string value;
    if (FAILED(platform::win::RegistryReadString(root, key, name, &value)))
        return "(absent)";
    return value;
}

// dladdr names the shared object that contains DllRegisterServer, which is the path registration
// should have put under InprocServer32. The result is empty if the lookup finds nothing; the first
// test rules that out before it compares paths.
std::string LibraryPath()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

class ComModuleTest : public platform::testing::PlatformFilesTest {
protected:
    // Every class's keys as registration writes them, under `root`.
    void ExpectRegistered(RegistryRoot root)
    {
        // The application id is reachable two ways: its GUID key carries the library name, and the
        // key named after the file carries the GUID.
        const std::string appId = platform::GuidToString(APPID_HalqDsa);
        EXPECT_EQ(Read(root, "AppID\\" + appId), "HalqDsaLib");
        EXPECT_EQ(Read(root, "AppID\\HalqDsa.dll", "AppID"), appId);
        for (const ClassRow& row : kClassRows) {
            SCOPED_TRACE(row.stem);
            const std::string clsid = platform::GuidToString(*row.clsid);
            const std::string key = "CLSID\\" + clsid;
            // The links are checked in both directions: the class id leads to the versioned
            // ProgID, and that ProgID's CLSID subkey leads back to the class id.
            const std::string versioned = std::string(row.stem) + ".1";
            EXPECT_EQ(Read(root, key + "\\ProgID"), versioned);
            EXPECT_EQ(Read(root, key + "\\VersionIndependentProgID"), row.stem);
            EXPECT_EQ(Read(root, key + "\\InprocServer32", "ThreadingModel"), "Both");
            EXPECT_EQ(Read(root, key + "\\InprocServer32"), LibraryPath());
            EXPECT_EQ(Read(root, key, "AppID"), appId);
            EXPECT_EQ(Read(root, key + "\\TypeLib"), platform::GuidToString(LIBID_HalqDsaLib));
            EXPECT_EQ(Read(root, std::string(row.stem) + "\\CurVer"), versioned);
            EXPECT_EQ(Read(root, versioned + "\\CLSID"), clsid);
        }
        EXPECT_EQ(Read(root, "HalqDsa.HalqDsa"), "HalqDsa Class");
    }
    void ExpectUnregistered(RegistryRoot root)
    {
        for (const ClassRow& row : kClassRows) {
            SCOPED_TRACE(row.stem);
            EXPECT_FALSE(platform::win::RegistryKeyExists(root, "CLSID\\" + platform::GuidToString(*row.clsid)));
            EXPECT_FALSE(platform::win::RegistryKeyExists(root, row.stem));
            EXPECT_FALSE(platform::win::RegistryKeyExists(root, std::string(row.stem) + ".1"));
        }
        EXPECT_FALSE(platform::win::RegistryKeyExists(root, "AppID\\HalqDsa.dll"));
        // The two parent keys are shared with other servers, so removal must leave them in place.
        EXPECT_TRUE(platform::win::RegistryKeyExists(root, "AppID"));
        EXPECT_TRUE(platform::win::RegistryKeyExists(root, "CLSID"));
    }
};

// Registers, plants one key that must go and one that must stay, registers again, then
// unregisters. The second registration has to succeed over the keys of the first.
TEST_F(ComModuleTest, RegistrationRoundTripsAndReplacesEachClassKey)
{
    ASSERT_FALSE(LibraryPath().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ExpectRegistered(RegistryRoot::ClassesRoot);

    // A stale subkey under a class id goes when the class registers again; foreign keys stay.
    const std::string stale = "CLSID\\" + platform::GuidToString(CLSID_HalqDsaChannel) + "\\Stale";
    // The stale key sits inside a class's own subtree, which registration replaces as a whole; the
    // other class id is not in the table, so neither registering nor unregistering may touch it.
    platform::win::RegistryBatch extra(RegistryRoot::ClassesRoot);
    extra.SetString(stale, "", "old");
    extra.SetString("CLSID\\{00000000-0000-0000-0000-000000000001}", "", "other server");
    ASSERT_EQ(extra.Commit(), S_OK);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_FALSE(platform::win::RegistryKeyExists(RegistryRoot::ClassesRoot, stale));

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    ExpectUnregistered(RegistryRoot::ClassesRoot);
    EXPECT_EQ(Read(RegistryRoot::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-000000000001}"), "other server");
}

// The word is compared in full and without regard to case: "userx" goes to the machine-wide hive,
// "USER" to the user's. The machine-wide half comes first because nothing here switches the mode
// back.
TEST_F(ComModuleTest, InstallPerUserOnlyForExactlyUser)
{
    // A longer word that begins with "user" registers machine-wide.
    ASSERT_EQ(DllInstall(1, u"userx"), S_OK);
    ExpectRegistered(RegistryRoot::ClassesRoot);
    EXPECT_FALSE(platform::win::RegistryKeyExists(RegistryRoot::CurrentUserClasses, "HalqDsa.HalqDsa"));
    // Zero means uninstall. Without a command line the mode stays as it was, here machine-wide.
    ASSERT_EQ(DllInstall(0, nullptr), S_OK);
    ExpectUnregistered(RegistryRoot::ClassesRoot);

    ASSERT_EQ(DllInstall(1, u"USER"), S_OK);
    ExpectRegistered(RegistryRoot::CurrentUserClasses);
    EXPECT_FALSE(platform::win::RegistryKeyExists(RegistryRoot::ClassesRoot, "HalqDsa.HalqDsa"));
    // The mode stays for the rest of the process.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    ExpectUnregistered(RegistryRoot::CurrentUserClasses);
}

TEST_F(ComModuleTest, AFailedInstallLeavesNothingBehind)
{
    // A hive that is a symbolic link refuses every write (both hives: a test before this one in the
    // same process may have switched to per-user registration).
    dir_.write("elsewhere.json", "");
    for (const std::string& hive : {machineHive(), userHive()}) {
        // The link can only be created in a directory that exists.
        std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
        std::filesystem::create_symlink(dir_.file("elsewhere.json"), hive);
    }
    // The registry's Win32 error must come out wrapped as an HRESULT: code 5 becomes 0x80070005.
    EXPECT_EQ(DllInstall(1, nullptr), HRESULT_FROM_WIN32(platform::win::ERROR_ACCESS_DENIED));
    EXPECT_FALSE(platform::win::RegistryKeyExists(RegistryRoot::ClassesRoot, "HalqDsa.HalqDsa"));
    EXPECT_FALSE(platform::win::RegistryKeyExists(RegistryRoot::CurrentUserClasses, "HalqDsa.HalqDsa"));
    // The link's target is still empty, so no write went through the link.
    EXPECT_EQ(platform::testing::ReadWholeFile(dir_.file("elsewhere.json")), "");
}

TEST_F(ComModuleTest, ClassObjectsAndUnloading)
{
    // A non-null start value, never dereferenced, makes it visible that a refused request clears
    // the output.
    void* out = reinterpret_cast<void*>(0x1);
    // A class that is registered but not creatable is refused with the same code as an unknown
    // class id.
    EXPECT_EQ(DllGetClassObject(CLSID_HalqDsaChannel, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DllGetClassObject(platform::MakeGuid("00000000-0000-0000-0000-000000000009"), IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(DllGetClassObject(CLSID_HalqDsa, IID_IClassFactory, nullptr), E_POINTER);

    // Every class is in the process's class table while the library is loaded.
    LPOLESTR progId = nullptr;
    // This test registers nothing itself, so the answer does not depend on an earlier
    // DllRegisterServer. The string belongs to the caller and is freed with CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_HalqDsaChannel, &progId), S_OK);
    EXPECT_EQ(platform::Utf8FromUtf16(progId), "HalqDsa.Channel.1");
    CoTaskMemFree(progId);

    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ComModuleTest, ObjectsOfThePlatformRuntimeDoNotHoldTheLibrary)
{
    // What a failed call leaves on the client's thread: an error object of the platform runtime.
    platform::com::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    platform::com::ComPtr<IErrorInfo> error;
    ASSERT_EQ(create.As(&error), S_OK);
    ASSERT_EQ(SetErrorInfo(0, error.get()), S_OK);
    // After both resets, only the thread's error slot keeps the object alive.
    create.reset();
    error.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // Nor does a lock on the process's module, which other libraries count in.
    platform::com::ComModule::Instance().Lock();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // Balances the lock, so that the process-wide count is not left raised for later tests.
    platform::com::ComModule::Instance().Unlock();

    // GetErrorInfo empties the slot and passes its reference to the caller, which has to release
    // it. It would return S_FALSE if no object had been there.
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK); // the error object was alive throughout
    taken->Release();
}

} // namespace
