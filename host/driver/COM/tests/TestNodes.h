/*
 * Builds the child nodes that TestDriver offers. TestRepCap supplies the interface map, factory,
 * hooks and one traced getter to a class that passes itself as Self and adds its two names.
 * kTestClasses links each class name to its factory. The hook log and the failure counter are
 * shared by the whole process, so a test sets them to a known state before relying on them.
 */
#pragma once

// A small root node and two repeated-capability classes for the framework's tests. The root
// answers its own questions from plain members, names the instances of each class from a table the
// test fills, and records the order of the OnInitialize and OnClose hooks.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "COM/framework/EntryContract.h"
#include "COM/framework/RepCap.h"
#include "platform/com/ComObject.h"

// A static inside an inline function is one object for the whole program, so every source file
// that includes this sees the same log.
inline std::vector<std::string>& HookLog()
{
    static std::vector<std::string> log;
    return log;
}

// Counts its failing factory calls down: 0 means every call succeeds.
inline int& FactoryFailuresAfter()
{
    static int after = 0;
    return after;
}

struct IHalqTestItem : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("5A7D1E2C-0B61-4C55-9F8A-3E0C4D2B1A10");
    virtual HRESULT get_Name(BSTR* name) = 0;

protected:
    ~IHalqTestItem() = default;
};

template <class Self>
class TestRepCap : public _RepCap<Self>, public IHalqTestItem {
public:
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()
    {
        static const platform::com::ComInterfaceEntry map[] = {
            platform::com::ComEntry<Self, IHalqTestItem>(),
            platform::com::ComEntry<Self, ISupportErrorInfo>(),
        };
        return map;
    }
    static CNode* CountedFactory()
    {
        // With 2, the first call lowers it to 1 and succeeds, the second reaches 0 and returns
        // null. Later calls succeed again, because 0 switches the countdown off.
        int& after = FactoryFailuresAfter();
        if (after > 0 && --after == 0)
            return nullptr;
        return _RepCap<Self>::Factory();
    }
    HRESULT OnInitialize() override
    {
        HookLog().push_back("init " + this->GetClassName() + " " + this->physicalName());
        return S_OK;
    }
    HRESULT OnClose() override
    {
        HookLog().push_back("close " + this->GetClassName() + " " + this->physicalName());
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override
    {
        static const MethodInfo info(IHalqTestItem::kIid, "IHalqDsaChannel", "get_Name");
        return RunEntry(
            static_cast<Self*>(this), info, Exemption::None, {Retval(name)},
            [&](CMethodTrace& trace) { trace.AddParameter(TraceParameter::OutString("val", name)); },
            [&] {
                // The replacement returns early and is not given the output pointer, so name is
                // not written unless the replacement captured it.
                if (onName)
                    return onName();
                *name = platform::BstrFromUtf8(this->physicalName());
                return S_OK;
            });
    }

    // Replaces get_Name's body when set.
    std::function<HRESULT()> onName;
};

class TestChannel : public TestRepCap<TestChannel> {
public:
    static const std::string& ClassName()
    {
        static const std::string name = "HalqDsaChannel";
        return name;
    }
    static const std::string& RepCapName()
    {
        static const std::string name = "Channel";
        return name;
    }
};

class TestSource : public TestRepCap<TestSource> {
public:
    static const std::string& ClassName()
    {
        static const std::string name = "HalqDsaTriggerSource";
        return name;
    }
    static const std::string& RepCapName()
    {
        static const std::string name = "TriggerSource";
        return name;
    }
};

// The strings must match ClassName() and the keys of TestDriver's names. The row of nulls marks
// the end of the table.
inline const RepCapClassEntry kTestClasses[] = {
    {"HalqDsaChannel", &TestChannel::CountedFactory, &_RepCap<TestChannel>::NoStaticNames},
    {"HalqDsaTriggerSource", &TestSource::CountedFactory, &_RepCap<TestSource>::NoStaticNames},
    {nullptr, nullptr, nullptr},
};
