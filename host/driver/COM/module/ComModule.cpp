/*
 * Makes the driver's COM classes known to the platform runtime and the registry, and exports the
 * entry points of an in-process COM server. One class table drives both: a static object enters
 * its rows in the process's table at load and removes them at unload, while RegisterServer and
 * UnregisterServer queue the matching registry changes in a batch and commit it. The registration
 * exports choose the registry root from a flag that DllInstall can set, and turn exceptions into
 * an HRESULT.
 */
#include "COM/module/ComModule.h"

#include <atomic>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/framework/Node.h"
#include "COM/resources/HalqDsaIds.h"
#include "platform/Text.h"
#include "platform/com/ComRuntime.h"

namespace {

using platform::win::RegistryBatch;
using platform::win::RegistryRoot;

constexpr const auto& kClasses = kModuleClasses;

// Repeated-capability objects are made by the node tree, never through a class factory.
HRESULT NotCreatable(REFIID, void** out)
{
    // COM expects a null result pointer beside a failure code, so a caller does not release a
    // stale one.
    if (out != nullptr)
        *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT HalqDsaClassObject(REFIID iid, void** out) { return platform::com::ClassFactory<HalqDsa>::GetClassObject(iid, out); }

// Every class in the process's class table while the library is loaded, so their ProgIDs resolve;
// only HalqDsa answers with a class object.
struct ClassTableRegistrations {
    ClassTableRegistrations()
    {
        for (size_t i = 0; i < std::size(kClasses); ++i) {
            const ModuleClass& c = kClasses[i];
            // The test compares addresses, not GUID values: a row must point at CLSID_HalqDsa
            // itself, since an equal copy elsewhere would get NotCreatable.
            registrations[i] = platform::com::RegisterComClass(
                                   {*c.clsid, c.versionedProgId, c.clsid == &CLSID_HalqDsa ? &HalqDsaClassObject : &NotCreatable}) ==
                               S_OK;
        }
    }
    ~ClassTableRegistrations()
    {
        // Rows whose registration did not return S_OK are skipped, so only entries this object
        // made are withdrawn.
        for (size_t i = 0; i < std::size(kClasses); ++i)
            if (registrations[i])
                platform::com::UnregisterComClass(*kClasses[i].clsid);
    }
    bool registrations[std::size(kClasses)] = {};
};
const ClassTableRegistrations gClassTable;

// False selects the machine-wide root. Nothing here resets it, so once set it also governs later
// registration calls in the process.
std::atomic<bool> gPerUser{false};

RegistryRoot ClassesRoot() { return gPerUser ? RegistryRoot::CurrentUserClasses : RegistryRoot::ClassesRoot; }

// The address of a function in this library identifies its module, giving the library's path
// rather than the host program's.
std::string ModulePathOfThisLibrary() { return platform::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)); }

} // namespace

std::span<const ModuleClass> ModuleClasses() { return kClasses; }

HRESULT RegisterServer(RegistryRoot classesRoot, const std::string& modulePath)
{
    const std::string appId = platform::GuidToString(APPID_HalqDsa);
    const std::string libId = platform::GuidToString(LIBID_HalqDsaLib);
    RegistryBatch batch(classesRoot);
    batch.CreateKey("AppID");
    batch.SetString("AppID\\" + appId, "", "HalqDsaLib");
    batch.SetString("AppID\\HalqDsa.dll", "AppID", appId);
    batch.CreateKey("CLSID");
    for (const ModuleClass& c : kClasses) {
        const std::string clsid = platform::GuidToString(*c.clsid);
        const std::string versioned = c.versionedProgId;
        const std::string stem = c.progIdStem;
        batch.SetString(versioned, "", c.description);
        batch.SetString(versioned + "\\CLSID", "", clsid);
        batch.SetString(stem, "", c.description);
        batch.SetString(stem + "\\CLSID", "", clsid);
        batch.SetString(stem + "\\CurVer", "", versioned);
        const std::string key = "CLSID\\" + clsid;
        // Clears what an earlier registration left under the class key. It has to precede the
        // writes below, which fill the same subtree.
        batch.DeleteSubtree(key);
        batch.SetString(key, "", c.description);
        batch.SetString(key, "AppID", appId);
        batch.SetString(key + "\\ProgID", "", versioned);
        batch.SetString(key + "\\VersionIndependentProgID", "", stem);
        batch.SetString(key + "\\InprocServer32", "", modulePath);
        // Both lets the object be created directly in a single-threaded or multithreaded
        // apartment, without a proxy.
        batch.SetString(key + "\\InprocServer32", "ThreadingModel", "Both");
        batch.SetString(key + "\\TypeLib", "", libId);
    }
    return batch.Commit();
}

// Removes the keys RegisterServer makes for each class and for the AppID, but leaves the AppID and
// CLSID parents, which other servers share.
HRESULT UnregisterServer(RegistryRoot classesRoot)
{
    RegistryBatch batch(classesRoot);
    for (const ModuleClass& c : kClasses) {
        batch.DeleteSubtree(c.versionedProgId);
        batch.DeleteSubtree(c.progIdStem);
        batch.DeleteSubtree("CLSID\\" + platform::GuidToString(*c.clsid));
    }
    const std::string appId = platform::GuidToString(APPID_HalqDsa);
    batch.DeleteSubtree("AppID\\" + appId);
    batch.DeleteSubtree("AppID\\HalqDsa.dll");
    return batch.Commit();
}

extern "C" {

// The library's own objects and server locks only: error objects a failed call left on a client's
// thread belong to the platform runtime and do not hold this library loaded.
HRESULT DllCanUnloadNow() { return CNode::Module().CanUnloadNow(); }

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    static const platform::com::ComClassEntry creatable[] = {{CLSID_HalqDsa, "HalqDsa.HalqDsa.1", &HalqDsaClassObject}};
    return platform::com::ModuleGetClassObject(creatable, clsid, iid, out);
}

HRESULT DllRegisterServer()
{
    // Exceptions must not cross the C boundary, so whatever is thrown is reported as
    // E_OUTOFMEMORY.
    try {
        return RegisterServer(ClassesRoot(), ModulePathOfThisLibrary());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DllUnregisterServer()
{
    try {
        return UnregisterServer(ClassesRoot());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DllInstall(BOOL install, LPCOLESTR commandLine)
{
    try {
        // The flag is set ahead of the install test because both branches read it through
        // ClassesRoot.
        if (commandLine != nullptr && platform::EqualsIgnoreAsciiCase(platform::Utf8FromUtf16(commandLine), "user"))
            gPerUser = true;
        if (!install)
            return DllUnregisterServer();
        const HRESULT registered = DllRegisterServer();
        // A failed registration may leave some keys behind, so they are removed; the caller still
        // gets the original error, not the cleanup's result.
        if (FAILED(registered))
            DllUnregisterServer();
        return registered;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // extern "C"
