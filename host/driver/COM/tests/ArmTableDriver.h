#pragma once

// A test driver carrying the driver object's arm interfaces as their tables generate them, with
// bodies that answer at once: an IVI member that runs the driver-specific entry nested
// (IIviLxiSyncArm::get_ArmCount) against that entry alone, without an instrument.

#include "COM/iface/TriggerArm.h"
#include "COM/tests/TestDriver.h"

class ArmTableDriver : public TestDriver,
                       public Wrappers_IHalqDsaArm<ArmTableDriver>,
                       public Wrappers_IIviLxiSyncArm<ArmTableDriver> {
public:
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()
    {
        using platform::com::ComEntry;
        static const platform::com::ComInterfaceEntry map[] = {
            ComEntry<ArmTableDriver, IIviDriver>(),
            ComEntry<ArmTableDriver, IIviDriverOperation>(),
            ComEntry<ArmTableDriver, IHalqDsaArm>(),
            ComEntry<ArmTableDriver, IIviLxiSyncArm>(),
        };
        return map;
    }

    LONG armCount = 3;

    HRESULT IHalqDsaArm_SendSoftwareArm() { return S_OK; }
    HRESULT IHalqDsaArm_get_Sources(IHalqDsaArmSources**) { return E_NOTIMPL; }
    HRESULT IHalqDsaArm_get_ArmCount(LONG* val)
    {
        *val = armCount;
        return S_OK;
    }
    HRESULT IHalqDsaArm_put_ArmCount(LONG val)
    {
        armCount = val;
        return S_OK;
    }
    HRESULT IHalqDsaArm_get_Delay(double*) { return S_OK; }
    HRESULT IHalqDsaArm_put_Delay(double) { return S_OK; }
    HRESULT IHalqDsaArm_get_SourceOperator(HalqDsaArmSourceOperatorEnum*) { return S_OK; }
    HRESULT IHalqDsaArm_put_SourceOperator(HalqDsaArmSourceOperatorEnum) { return S_OK; }
    HRESULT IIviLxiSyncArm_get_Sources(IIviLxiSyncArmSources**) { return E_NOTIMPL; }
    HRESULT IIviLxiSyncArm_get_Alarms(IIviLxiSyncArmAlarms**) { return E_NOTIMPL; }
};

// Its wrappers, compiled in the one file of each program that includes this.
HALQ_WRAPPER_BODIES(IHalqDsaArm)
HALQ_IVI_WRAPPER_BODIES(IIviLxiSyncArm)

// Initialized while simulating, so no connection is made.
inline platform::com::ComPtr<IIviDriver> MakeArmTableDriver(ArmTableDriver** driver)
{
    platform::com::ComObject<ArmTableDriver>* object = nullptr;
    if (FAILED(platform::com::ComObject<ArmTableDriver>::CreateInstance(&object)))
        return {};
    *driver = object;
    platform::com::ComPtr<IIviDriver> reference(static_cast<IIviDriver*>(object));
    BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
    BSTR options = platform::BstrFromUtf8("Simulate=true");
    object->TestDriver::Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options);
    SysFreeString(name);
    SysFreeString(options);
    return reference;
}
