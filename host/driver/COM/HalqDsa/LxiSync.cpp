// The IVI LXI sync members with a body of their own. Navigation getters and the alarm and item
// lookups are rows (HalqDsaRows.h); the other members that run another member's entry are cells of
// their tables (COM/iface/TriggerArm.h, Events.h, LxiSync.h).

#include <stdexcept>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

HRESULT HalqDsa::IIviLxiSyncArmSources_get_OrEnabled(VARIANT_BOOL* val)
{
    return Body([&]() -> HRESULT {
        HalqDsaArmSourceOperatorEnum sourceOperator{};
        Arm(Model()).get_SourceOperator(sourceOperator);
        if (sourceOperator != HalqDsaArmSourceOperatorAND && sourceOperator != HalqDsaArmSourceOperatorOR)
            return GetErrorReporter()->InvalidValue(kCurrentMember, "val", static_cast<LONG>(sourceOperator), "%d");
        *val = comconv::FlagOut(sourceOperator == HalqDsaArmSourceOperatorOR);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviLxiSyncArmSources_put_OrEnabled(VARIANT_BOOL val)
{
    return Body([&] {
        Arm(Model()).put_SourceOperator(comconv::FlagIn(val) ? HalqDsaArmSourceOperatorOR
                                                             : HalqDsaArmSourceOperatorAND);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviLxiSyncEvents_RemoveAllCustomEvents()
{
    return Body([&] {
        // Only the model's list: the driver's collection of events is left as it is.
        LibDsaEvents& events = Events(Model());
        int32_t count = 0;
        events.get_Count(count);
        // Each removal that returns takes one event away; a list that does not shrink must not
        // hold the object's lock for ever.
        for (int32_t attempts = count; count != 0; events.get_Count(count)) {
            if (attempts-- == 0)
                throw std::runtime_error("LXI events remain after their removal");
            events.Remove(events.get_Name(1));
        }
        return S_OK;
    });
}

HRESULT HalqDsa::IIviLxiSyncTrigger_get_TriggerSource(BSTR* val)
{
    return Body([&] {
        LibDsaTriggerSources& sources = *Trigger(Model()).Sources;
        int32_t count = 0;
        sources.get_Count(count);
        std::string source;
        for (int32_t i = 1; i <= count; ++i) {
            std::string name = sources.get_Name(i);
            bool enabled = false;
            sources.get_Item(name)->get_Enabled(enabled);
            if (enabled) {
                source = std::move(name);
                break;
            }
        }
        *val = comconv::TextOut(source);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviLxiSyncTrigger_put_TriggerSource(BSTR val)
{
    return Body([&] {
        LibDsaTriggerSources& sources = *Trigger(Model()).Sources;
        const std::string name = comconv::TextIn(val);
        // The empty text is what the getter answers while no source is enabled (and in a session
        // without sources): written back, it leaves none enabled.
        if (name.empty()) {
            int32_t count = 0;
            sources.get_Count(count);
            if (count > 0)
                sources.DisableAll();
            return S_OK;
        }
        // An unknown name is refused before any source changes.
        LibDsaTriggerSource* chosen = sources.get_Item(name);
        sources.DisableAll();
        chosen->put_Enabled(true);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviLxiSyncArmAlarms_DisableAll()
{
    return static_cast<IHalqDsaAlarms*>(this)->DisableAll();
}

// The wrappers of the IVI LXI sync interfaces, compiled here once for the whole driver object.
HALQDSA_INSTANTIATE_WRAPPERS_OF(LxiSync)
