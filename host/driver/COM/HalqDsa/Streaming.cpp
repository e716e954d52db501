// Streaming-data members with logic of their own, and the bookkeeping of the callback adapters
// and of the Global Interface Table cookies that keep the client sinks alive.

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/CallerOutputs.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);

HRESULT OpenGlobalInterfaceTable(platform::com::ComPtr<IGlobalInterfaceTable>* table)
{
    return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                            table->putVoid());
}

// For revocations at a reset or at the final release, which may run on a thread that never
// initialized COM: the table straight from its class object.
HRESULT TableForRevocation(platform::com::ComPtr<IGlobalInterfaceTable>* table)
{
    platform::com::ComPtr<IClassFactory> factory;
    if (const HRESULT found = platform::com::GetGlobalInterfaceTableObject(IID_IClassFactory, factory.putVoid());
        FAILED(found))
        return found;
    return factory->CreateInstance(nullptr, IID_IGlobalInterfaceTable, table->putVoid());
}

} // namespace

HRESULT HalqDsa::IHalqDsaStreamingData_MemoryRead(LONG NumRecords, LONG* ActualRecords, BSTR* Channel,
                                                  SAFEARRAY** Data, SAFEARRAY** TimeSeconds,
                                                  SAFEARRAY** TimeFraction, BSTR* AdditionalData)
{
    return Body([&] {
        try {
            Model().streamingData->MemoryReadToSafeArrays(NumRecords, *ActualRecords, Channel, Data, TimeSeconds,
                                                          TimeFraction, AdditionalData);
        } catch (const std::bad_alloc&) {
            // A later ErrorQuery finds it; the caller learns of it now too.
            root_->GetErrorStore().queueError(kOutOfMemory);
            throw;
        }
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaStreamingData_RegisterStreamingCallback(IHalqDsaStreamingCallback* Cb, BSTR ChannelList)
{
    if (Cb == nullptr)
        return ReportError(22, {"RegisterStreamingCallback", "Cb"});
    return Body([&]() -> HRESULT {
        PurgeRetiredAdapters();
        adapters_.emplace_back(Cb);
        const auto adapter = std::prev(adapters_.end());
        try {
            Streaming(Model()).RegisterStreamingCallback(&*adapter, comconv::TextIn(ChannelList));
        } catch (...) {
            adapters_.erase(adapter);
            throw;
        }
        platform::com::ComPtr<IGlobalInterfaceTable> table;
        DWORD cookie = 0;
        HRESULT result = OpenGlobalInterfaceTable(&table);
        if (SUCCEEDED(result))
            result = table->RegisterInterfaceInGlobal(Cb, IID_IHalqDsaStreamingCallback, &cookie);
        if (SUCCEEDED(result)) {
            try {
                cookies_.emplace(cookie, Cb);
                return result;
            } catch (...) {
                table->RevokeInterfaceFromGlobal(cookie);
                result = E_OUTOFMEMORY;
            }
        }
        // Nobody would hold the sink the model calls: the registration is undone.
        try {
            Streaming(Model()).UnregisterStreamingCallback(&*adapter);
        } catch (const Corvane::HalqException&) {
        }
        adapters_.erase(adapter);
        return result;
    });
}

HRESULT HalqDsa::IHalqDsaStreamingData_UnregisterStreamingCallback(IHalqDsaStreamingCallback* Cb)
{
    if (Cb == nullptr)
        return ReportError(22, {"UnregisterStreamingCallback", "Cb"});
    return Body([&]() -> HRESULT {
        PurgeRetiredAdapters();
        auto adapter = adapters_.begin();
        while (adapter != adapters_.end() && adapter->sink() != Cb)
            ++adapter;
        if (adapter == adapters_.end())
            return ReportError(8, {"", "UnregisterStreamingCallback", "Cb"});
        Streaming(Model()).UnregisterStreamingCallback(&*adapter);
        // Before the table lets go of the sink: a retired adapter holds it first.
        DropAdapter(adapter);
        HRESULT result = S_OK;
        for (auto entry = cookies_.begin(); entry != cookies_.end(); ++entry)
            if (entry->second == Cb) {
                platform::com::ComPtr<IGlobalInterfaceTable> table;
                result = OpenGlobalInterfaceTable(&table);
                if (SUCCEEDED(result))
                    result = table->RevokeInterfaceFromGlobal(entry->first);
                cookies_.erase(entry);
                break;
            }
        return result;
    });
}

HRESULT HalqDsa::IHalqDsaStreamingData_SetCustomAttribute(BSTR Name, BSTR Value)
{
    return Body([&] {
        Streaming(Model()).SetCustomAttribute(comconv::TextIn(Name), comconv::TextIn(Value));
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaStreamingData_GetCustomAttributes(BSTR* Attributes)
{
    return Body([&] {
        std::string attributes;
        Streaming(Model()).GetCustomAttributes(attributes);
        StoreTextOutput(Attributes, attributes);
        return S_OK;
    });
}

void HalqDsa::DiscardCallbacks()
{
    PurgeRetiredAdapters();
    while (!adapters_.empty())
        DropAdapter(adapters_.begin());
    RevokeCookies();
}

void HalqDsa::DropAdapter(std::list<StreamingCallbackAdapter>::iterator adapter)
{
    // A sink that resets or unregisters from its own call, a delivery still running while a stop
    // waits, or one that the waited-for thread fetched just before its stop and is about to make.
    if (adapter->Invoking() || stopsWaiting_.load() > 0) {
        adapter->Retire();
        retiredAdapters_.splice(retiredAdapters_.end(), adapters_, adapter);
    } else {
        adapters_.erase(adapter);
    }
}

void HalqDsa::PurgeRetiredAdapters()
{
    // While a stop waits, its callback thread may still begin a delivery on a retired adapter.
    if (stopsWaiting_.load() > 0)
        return;
    retiredAdapters_.remove_if([](const StreamingCallbackAdapter& adapter) { return adapter.Quiet(); });
}

void HalqDsa::RevokeCookies()
{
    if (cookies_.empty())
        return;
    std::map<DWORD, IHalqDsaStreamingCallback*> cookies;
    cookies.swap(cookies_);
    platform::com::ComPtr<IGlobalInterfaceTable> table;
    if (FAILED(TableForRevocation(&table)))
        return;
    for (const auto& [cookie, sink] : cookies)
        table->RevokeInterfaceFromGlobal(cookie);
}

// The wrappers of the streaming-data interface, compiled here once for the whole driver object.
HALQDSA_INSTANTIATE_WRAPPERS_OF(Streaming)
