#pragma once

// Spies for the IVI-C tests: a driver object whose members answer what a test sets and record
// what they were called with, a class factory and a Global Interface Table that can be made to fail,
// put into the platform's class table in place of the driver's class and the standard table.
// Nothing in the product knows of them.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "COM/resources/HalqDsaIds.h"
#include "platform/OleAuto.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/ivi/IviInterfaces.h"
#include "platform/ivisession/IviSession.h"

namespace ivictest {

inline std::string Take(BSTR text)
{
    std::string result = platform::Utf8FromBstr(text);
    SysFreeString(text);
    return result;
}

// Leaves COM error information with the description on this thread, as a failing member does.
inline void LeaveError(const std::string& description)
{
    ICreateErrorInfo* create = nullptr;
    if (CreateErrorInfo(&create) != S_OK)
        return;
    std::u16string text = platform::Utf16FromUtf8(description);
    create->SetDescription(text.data());
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
}

// The recorded code and text of a session (session 0: this thread's slot), taken off the record.
struct Recorded {
    ViStatus code = 0;
    std::string text;
};
inline Recorded TakeError(ViSession session)
{
    Recorded recorded;
    char text[1024] = {};
    IviSession_GetError(session, sizeof text, &recorded.code, text);
    recorded.text = text;
    return recorded;
}

// What a spy member answers: its HRESULT (with an error description when it is not 0), the texts,
// numbers and flags it hands out, and a record of every call and its inputs.
class Answers {
public:
    struct Answer {
        HRESULT result = S_OK;
        std::string description;
        std::string text;      // every BSTR* output
        LONG number = 0;       // every LONG* output (an in-out's in-value is recorded first)
        LONGLONG wide = 0;     // every LONGLONG* output when not 0 (else number)
        bool throwBadAlloc = false;
        bool throwOther = false;
        bool scribble = false; // overwrites the first character of every BSTR it receives
        std::function<void()> first; // runs before the member answers (a wait that holds it open)
    };

    static Answer Fails(HRESULT result, std::string description)
    {
        Answer answer;
        answer.result = result;
        answer.description = std::move(description);
        return answer;
    }
    static Answer Gives(std::string text, LONG number = 0, HRESULT result = S_OK)
    {
        Answer answer;
        answer.text = std::move(text);
        answer.number = number;
        answer.result = result;
        return answer;
    }

    void Set(const std::string& member, Answer answer)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        answers_[member] = std::move(answer);
    }
    int Calls(const std::string& member) const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        int n = 0;
        for (const auto& call : calls_)
            n += call == member;
        return n;
    }
    int AllCalls() const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(calls_.size());
    }
    std::vector<std::string> Inputs() const
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return inputs_;
    }

    template <class... A>
    HRESULT Run(const char* member, A... args)
    {
        Answer answer;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            calls_.push_back(member);
            if (auto found = answers_.find(member); found != answers_.end())
                answer = found->second;
        }
        if (answer.first)
            answer.first();
        if (answer.throwBadAlloc)
            throw std::bad_alloc();
        if (answer.throwOther)
            throw std::runtime_error("spy");
        (Fill(answer, args), ...);
        if (answer.result != S_OK && !answer.description.empty())
            LeaveError(answer.description);
        return answer.result;
    }

private:
    void Record(std::string input)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        inputs_.push_back(std::move(input));
    }
    void Fill(const Answer& answer, BSTR* out) { *out = platform::BstrFromUtf8(answer.text); }
    void Fill(const Answer& answer, LONG* inOut)
    {
        Record("LONG " + std::to_string(*inOut));
        *inOut = answer.number;
    }
    void Fill(const Answer& answer, BSTR in)
    {
        Record(in == nullptr ? "BSTR null" : "BSTR " + platform::Utf8FromBstr(in));
        if (answer.scribble && in != nullptr && in[0] != 0)
            in[0] = u'#';
    }
    void Fill(const Answer& answer, LONGLONG* out) { *out = answer.wide != 0 ? answer.wide : answer.number; }
    void Fill(const Answer&, LONGLONG in) { Record("I64 " + std::to_string(in)); }
    void Fill(const Answer&, VARIANT_BOOL in) { Record("BOOL " + std::to_string(in)); }
    void Fill(const Answer&, VARIANT_BOOL* out) { *out = VARIANT_TRUE; }
    void Fill(const Answer& answer, double* out) { *out = answer.number; }
    void Fill(const Answer&, double in) { Record("R64 " + std::to_string(in)); }
    void Fill(const Answer&, LONG in) { Record("LONG " + std::to_string(in)); }
    template <class I>
    void Fill(const Answer&, I** out) { *out = nullptr; }
    // An interface passed in (a callback sink): nothing to record.
    template <class I>
        requires std::is_class_v<I>
    void Fill(const Answer&, I*)
    {
    }
    // The driver's enumerations, recorded and answered as the 32-bit values they are.
    template <class E>
        requires std::is_enum_v<E>
    void Fill(const Answer&, E in)
    {
        Record("LONG " + std::to_string(static_cast<long>(in)));
    }
    template <class E>
        requires std::is_enum_v<E>
    void Fill(const Answer& answer, E* out)
    {
        *out = static_cast<E>(answer.number);
    }
    // An array argument: records its kind, count, first and last element; with a number in the
    // answer, replaces it by that many elements 10, 20, ... of the same kind (doubles for none).
    void Fill(const Answer& answer, SAFEARRAY** inOut)
    {
        VARTYPE vt = VT_R8;
        if (*inOut == nullptr) {
            Record("ARRAY null");
        } else {
            SafeArrayGetVartype(*inOut, &vt);
            LONG upper = -1;
            SafeArrayGetUBound(*inOut, 1, &upper);
            std::string text = "ARRAY " + std::to_string(vt) + " " + std::to_string(upper + 1);
            for (LONG index : {LONG{0}, upper}) {
                if (upper < 0)
                    break;
                double value = 0;
                if (vt == VT_R8) {
                    SafeArrayGetElement(*inOut, &index, &value);
                } else {
                    LONGLONG wide = 0;
                    SafeArrayGetElement(*inOut, &index, &wide);
                    value = vt == VT_I4 ? static_cast<int32_t>(wide) : vt == VT_I2 ? static_cast<int16_t>(wide) : static_cast<int8_t>(wide);
                }
                text += " " + std::to_string(value).substr(0, std::to_string(value).find('.') + 2);
            }
            Record(text);
        }
        if (answer.number <= 0)
            return;
        SafeArrayDestroy(*inOut);
        *inOut = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(answer.number));
        for (LONG i = 0; i < answer.number; ++i) {
            const double d = (i + 1) * 10;
            const LONG l = (i + 1) * 10;
            const SHORT h = static_cast<SHORT>((i + 1) * 10);
            const void* value = vt == VT_R8 ? static_cast<const void*>(&d) : vt == VT_I4 ? static_cast<const void*>(&l) : &h;
            SafeArrayPutElement(*inOut, &i, value);
        }
    }

    mutable std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> calls_;
    std::vector<std::string> inputs_;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define IVICTEST_SPY_MEMBER(member, parameters, arguments) \
    HRESULT member parameters override { return answers->Run(#member HALQ_IVICTEST_COMMA_ARGS arguments); }
#define HALQ_IVICTEST_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

// The driver object: its IIviDriver, utility, operation and identity members answer from Answers.
class SpyDriver final : public IIviDriver,
                        public IIviDriverUtility,
                        public IIviDriverOperation,
                        public IIviDriverIdentity {
public:
    explicit SpyDriver(std::shared_ptr<Answers> a, std::atomic<int>* alive) : answers(std::move(a)), alive_(alive)
    {
        ++*alive_;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IIviDriver)
            *out = static_cast<IIviDriver*>(this);
        else if (iid == IID_IIviDriverUtility)
            *out = static_cast<IIviDriverUtility*>(this);
        else if (iid == IID_IIviDriverOperation)
            *out = static_cast<IIviDriverOperation*>(this);
        else if (iid == IID_IIviDriverIdentity || iid == IID_IIviComponentIdentity)
            *out = static_cast<IIviDriverIdentity*>(this);
        if (*out == nullptr || (refuseDriver && iid == IID_IIviDriver)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override
    {
        const int left = --count;
        if (left == 0) {
            --*alive_;
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HALQ_IVI_IIviDriver(IVICTEST_SPY_MEMBER)
    HALQ_IVI_IIviDriverUtility(IVICTEST_SPY_MEMBER)
    HALQ_IVI_IIviDriverOperation(IVICTEST_SPY_MEMBER)
    HALQ_IVI_IIviComponentIdentity(IVICTEST_SPY_MEMBER)
    HALQ_IVI_IIviDriverIdentity(IVICTEST_SPY_MEMBER)

    std::shared_ptr<Answers> answers;
    std::atomic<int> count{0};
    bool refuseDriver = false;

private:
    ~SpyDriver() = default;
    std::atomic<int>* alive_;
};
#pragma GCC diagnostic pop

// Which step of the Global Interface Table fails, at the next calls.
struct GitFaults {
    std::atomic<bool> create{false};
    std::atomic<bool> registration{false};
    std::atomic<bool> fetch{false};
    std::atomic<bool> revoke{false};
};

inline GitFaults& Faults()
{
    static GitFaults faults;
    return faults;
}

// The process's real table behind one that fails the step a test names.
class FaultyGit final : public IGlobalInterfaceTable {
public:
    static FaultyGit& Instance()
    {
        static FaultyGit git;
        return git;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IGlobalInterfaceTable)
            return E_NOINTERFACE;
        *out = static_cast<IGlobalInterfaceTable*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override
    {
        return Faults().registration ? E_OUTOFMEMORY : real_->RegisterInterfaceInGlobal(object, iid, cookie);
    }
    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        if (Faults().revoke) {
            const std::lock_guard lock(refusedLock_);
            refused_.push_back(cookie);
            return E_INVALIDARG;
        }
        return real_->RevokeInterfaceFromGlobal(cookie);
    }
    // The registrations a refused revocation left in the real table: the test that refused them
    // lets them go, so their objects are freed before the process ends.
    void RevokeRefused()
    {
        const std::lock_guard lock(refusedLock_);
        for (DWORD cookie : refused_)
            real_->RevokeInterfaceFromGlobal(cookie);
        refused_.clear();
    }
    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override
    {
        if (Faults().fetch) {
            *out = nullptr;
            return E_INVALIDARG;
        }
        return real_->GetInterfaceFromGlobal(cookie, iid, out);
    }

private:
    FaultyGit()
    {
        IClassFactory* factory = nullptr;
        platform::com::GetGlobalInterfaceTableObject(IID_IClassFactory, reinterpret_cast<void**>(&factory));
        factory->CreateInstance(nullptr, IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&real_));
        factory->Release();
    }
    IGlobalInterfaceTable* real_ = nullptr;
    std::mutex refusedLock_;
    std::vector<DWORD> refused_;
};

// The class object of the faulty table, which refuses to hand it out while `create` is set.
class FaultyGitFactory final : public IClassFactory {
public:
    static FaultyGitFactory& Instance()
    {
        static FaultyGitFactory factory;
        return factory;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override
    {
        *out = nullptr;
        return Faults().create ? E_OUTOFMEMORY : FaultyGit::Instance().QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

inline HRESULT FaultyGitObject(REFIID iid, void** out) { return FaultyGitFactory::Instance().QueryInterface(iid, out); }

// The class factory of the spy driver; the objects it makes share one Answers.
struct DriverClass {
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::atomic<int> alive{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> refuseDriver{false};
    SpyDriver* last = nullptr;
};

inline DriverClass*& CurrentClass()
{
    static DriverClass* current = nullptr;
    return current;
}

class SpyFactory final : public IClassFactory {
public:
    static SpyFactory& Instance()
    {
        static SpyFactory factory;
        return factory;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override
    {
        *out = nullptr;
        DriverClass* c = CurrentClass();
        if (c == nullptr || c->fail)
            return E_OUTOFMEMORY;
        auto* driver = new SpyDriver(c->answers, &c->alive);
        driver->refuseDriver = c->refuseDriver;
        c->last = driver;
        driver->AddRef();
        const HRESULT result = driver->QueryInterface(iid, out);
        driver->Release();
        return result;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

inline HRESULT SpyClassObject(REFIID iid, void** out) { return SpyFactory::Instance().QueryInterface(iid, out); }

// For one test: the spy class for CLSID_HalqDsa and the faulty table for the standard one, put back
// as they were afterwards.
class SpyClasses {
public:
    SpyClasses()
    {
        CurrentClass() = &driver;
        platform::com::UnregisterComClass(CLSID_StdGlobalInterfaceTable);
        platform::com::RegisterComClass({CLSID_StdGlobalInterfaceTable, nullptr, &FaultyGitObject});
        platform::com::UnregisterComClass(CLSID_HalqDsa);
        platform::com::RegisterComClass({CLSID_HalqDsa, "HalqDsa.HalqDsa.1", &SpyClassObject});
    }
    ~SpyClasses()
    {
        Faults().create = Faults().registration = Faults().fetch = Faults().revoke = false;
        FaultyGit::Instance().RevokeRefused();
        platform::com::UnregisterComClass(CLSID_HalqDsa);
        platform::com::UnregisterComClass(CLSID_StdGlobalInterfaceTable);
        platform::com::RegisterComClass(
            {CLSID_StdGlobalInterfaceTable, nullptr, &platform::com::GetGlobalInterfaceTableObject});
        CurrentClass() = nullptr;
    }
    SpyClasses(const SpyClasses&) = delete;
    SpyClasses& operator=(const SpyClasses&) = delete;

    DriverClass driver;
};

} // namespace ivictest
