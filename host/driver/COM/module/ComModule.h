#pragma once

// The driver library as an in-process COM server: its 16 classes (only HalqDsa creatable), the
// five Dll* entry points, and registration written as equivalent code over the registry stand-in:
// the keys of each class's registration into HKEY_CLASSES_ROOT, or under the user's
// Software\Classes once DllInstall was asked for "user". Nothing but the stand-in hives is written;
// "%MODULE%" is the library's own path.

#include <span>
#include <string>

#include "COM/resources/ModuleClasses.h"
#include "platform/com/ClassFactory.h"
#include "platform/win/Registry.h"

// kModuleClasses, in the order of the object map.
std::span<const ModuleClass> ModuleClasses();

// Registers the application id, then each class (its CLSID key replaced with its whole subtree);
// the type library needs no registration here. One batch per hive: all or nothing.
HRESULT RegisterServer(platform::win::RegistryRoot classesRoot, const std::string& modulePath);
// Removes what registration wrote; the AppID and CLSID keys themselves stay.
HRESULT UnregisterServer(platform::win::RegistryRoot classesRoot);

extern "C" {
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
__attribute__((visibility("default"))) HRESULT DllRegisterServer();
__attribute__((visibility("default"))) HRESULT DllUnregisterServer();
__attribute__((visibility("default"))) HRESULT DllInstall(BOOL install, LPCOLESTR commandLine);
}
