#pragma once

// The record of the COM member that is executing, and the stack of those records.
//
// Each thread keeps its own stack, and each entry names the driver it belongs to: a report made on
// one thread always names the member that thread is executing, nested calls (a class-compliant
// member calling a driver-specific one) nest on their thread, and two drivers called on one thread
// never see each other's entries. The entries live in the wrappers' stack frames, so entering a
// call allocates nothing and takes no lock.

#include <string>

#include "platform/com/Guid.h"

struct MethodInfo {
    MethodInfo(REFIID iid, std::string interfaceName, std::string memberName);

    // A member that stops what the instrument does (Abort, Close, Reset, ResetWithDefaults): the
    // entry announces it to the session's exchanges before it waits for the driver's lock.
    enum class Stop { None, Stops, Closes };

    IID iid;
    std::string interfaceName; // "IHalqDsaArm"
    std::string memberName;    // "get_ArmCount", as the wrapper spells it
    std::string dottedName;    // "IHalqDsaArm.ArmCount": no get_/put_ prefix; also the simulation key
    Stop stop;
};

// What the reporter and the trace ask of a driver: the member executing on the calling thread, or
// null outside any COM call of that driver.
class ICallContextProvider {
public:
    virtual const MethodInfo* GetCallContext() = 0;

protected:
    ~ICallContextProvider() = default;
};

class IInstrErrorPoller {
public:
    virtual HRESULT CheckInstrumentStatus() = 0;

protected:
    ~IInstrErrorPoller() = default;
};

class CNode;

// Pushes `info` for `driver` on the calling thread for the scope's life; the pop happens on every
// way out, exceptions included. Scopes end in the reverse order of their start on each thread.
class CallContextScope {
public:
    CallContextScope(const void* driver, const MethodInfo* info);
    // A call on `object`, whose driver the caller holds counted for the scope's life: while the call
    // runs, the object reaches that driver through CallDriver even after a Close detached it.
    CallContextScope(CNode* driver, const MethodInfo* info, const CNode* object);
    ~CallContextScope();
    CallContextScope(const CallContextScope&) = delete;
    CallContextScope& operator=(const CallContextScope&) = delete;

    // The most recent entry of `driver` on the calling thread, or null.
    static const MethodInfo* Current(const void* driver);
    // The driver held by the innermost call on `object` running on the calling thread, or null.
    static CNode* CallDriver(const CNode* object);

private:
    const void* driver_;
    const MethodInfo* info_;
    CNode* heldDriver_ = nullptr;
    const CNode* object_ = nullptr;
    CallContextScope* below_;
};
