/*
 * Answers a library's class-object and unload requests and finds the path of the file an address
 * was loaded from. Class lookup is a linear search of the caller's table, with exceptions turned
 * into HRESULTs at the boundary.
 */
#include "platform/com/ClassFactory.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdlib>
#include <new>

namespace platform::com {

HRESULT ModuleCanUnloadNow() { return ComModule::Instance().CanUnloadNow(); }

HRESULT ModuleGetClassObject(std::span<const ComClassEntry> classes, REFCLSID clsid, REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    try {
        for (const ComClassEntry& entry : classes)
            if (entry.clsid == clsid)
                return entry.getClassObject(iid, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string ModulePath(const void* address)
{
    Dl_info info{};
    // dladdr reports failure as 0, unlike most calls of its kind.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    // dli_fname is the name the loader was given, which may be relative.
    char resolved[PATH_MAX];
    // When the path cannot be resolved, the loader's own name is still returned, so the result may
    // then be relative.
    if (realpath(info.dli_fname, resolved) == nullptr)
        return info.dli_fname;
    return resolved;
}

} // namespace platform::com
