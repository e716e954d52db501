// The inherent members with logic of their own, and the three framework operations through which
// the framework's Initialize and Close reach the instrument model.

#include <optional>

#include "COM/HalqDsa/HalqDsa.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"

namespace {

const char* TrueFalse(bool flag) { return flag ? "True" : "False"; }

// The model's items held exclusively by Close and Reset. A tach FIFO Read and a DAC Write hold them
// shared for as long as they wait, so both are told to end first: the Reads return at once, a
// Write after the packet in flight, and those that start meanwhile do not wait. Once done, Reads
// of a FIFO still streaming (a Reset that failed before it stopped them) and Writes wait again.
// The lists walked here change only under the driver object's lock, which the caller holds.
template <class Hold>
class ExclusiveItems {
public:
    template <class Step>
    ExclusiveItems(HalqDsa& driver, ImpDsa* root, Step step) : root_(root)
    {
        ForEachTachFifo([](ImpDsaTachFifo& fifo) { fifo.WakeReads(); });
        if (ImpDsaDacArbitrary* memory = Memory())
            memory->StopWrites();
        try {
            hold_.emplace(driver, step);
        } catch (...) {
            Resume(); // the items stayed busy: the step fails and nothing stays stopped
            throw;
        }
    }
    // The waiters are let go while the items are still held; the hold ends last.
    ~ExclusiveItems() { Resume(); }
    ExclusiveItems(const ExclusiveItems&) = delete;
    ExclusiveItems& operator=(const ExclusiveItems&) = delete;

private:
    void Resume()
    {
        ForEachTachFifo([](ImpDsaTachFifo& fifo) { fifo.ResumeReads(); });
        if (ImpDsaDacArbitrary* memory = Memory())
            memory->ResumeWrites();
    }
    ImpDsaDacArbitrary* Memory() const
    {
        return root_ != nullptr && root_->dac != nullptr ? root_->dac->arbitrary.get() : nullptr;
    }
    template <class Step>
    void ForEachTachFifo(Step step)
    {
        if (root_ != nullptr && root_->tach != nullptr && root_->tach->channels)
            for (ImpDsaTachChannel* channel : root_->tach->channels->Channels())
                step(channel->Fifo());
    }

    ImpDsa* const root_;
    std::optional<Hold> hold_;
};

// The ID query needs the model to tell whether the driver supports the instrument.
[[noreturn]] void RefuseCardWithoutModel(ImpDsa& model)
{
    const ClientManager& clients = *model.clientManager;
    std::string card = clients.cards.empty() ? std::string() : clients.cards.front();
    if (const auto entry = clients.cardEntries.find(card); entry != clients.cardEntries.end())
        card = "card " + std::to_string(entry->second.key) + " at " + card;
    throw Corvane::HalqException(E_HALQDSA_MODEL_NOT_SUPPORTED,
                                 model.errorStore.formatMessage(E_HALQDSA_MODEL_NOT_SUPPORTED,
                                                                card + ", which answers no common/model"));
}

} // namespace

std::string HalqDsa::BuildModelOptions(const std::string& driverSetup)
{
    std::string options = std::string("Simulate=") + TrueFalse(IsSimulating());
    options += std::string(",QueryInstrStatus=") + TrueFalse(IsQueryInstrumentStatusEnabled());
    options += std::string(",Cache=") + TrueFalse(IsCacheEnabled());
    options += std::string(",RangeCheck=") + TrueFalse(IsRangeCheckEnabled());
    if (IsRecordCoercionsEnabled())
        options += ",RecordCoercions=True";
    if (IsInterchangeCheckEnabled())
        options += ",InterchangeCheck=True";
    options += ", DriverSetup = InitializedFromIVI=true";
    if (!driverSetup.empty())
        options += "," + driverSetup;
    return options;
}

HRESULT HalqDsa::OpenConnection()
{
    BSTR setup = nullptr;
    if (const HRESULT read = CDriver::get_DriverSetup(&setup); FAILED(read))
        return read;
    return Body([&] {
        std::string driverSetup;
        try {
            driverSetup = comconv::TextIn(setup);
        } catch (...) {
            SysFreeString(setup);
            throw;
        }
        SysFreeString(setup);
        Model().Initialize(GetResourceDescriptor(), idQuery_, reset_, BuildModelOptions(driverSetup));
        return S_OK;
    });
}

HRESULT HalqDsa::QueryInstrumentIdentity()
{
    // A simulated session has no module to ask: the identity getters answer the simulated model,
    // the vendor and the driver's revision.
    if (IsSimulating())
        return S_OK;
    return Body([&] {
        halqInherentPlatform& platform = *Model().platform;
        std::string model, manufacturer, firmware, serial;
        platform.get_InstrumentModel(model);
        platform.get_InstrumentManufacturer(manufacturer);
        platform.get_InstrumentFirmwareRevision(firmware);
        platform.get_SerialNumber(serial);
        model = FirstMemberText(model);
        manufacturer = FirstMemberText(manufacturer);
        firmware = FirstMemberText(firmware);
        serial = FirstMemberText(serial);
        // A card without an identity member reports none (an empty text here); only the model is
        // needed, by the ID query, to tell whether the driver supports the instrument.
        if (idQuery_ && model.empty())
            RefuseCardWithoutModel(*root());
        SetInstrumentIdentity(manufacturer + ";" + serial + ";" + firmware + ";" + model, manufacturer, model, serial,
                              firmware);
        return S_OK;
    });
}

HRESULT HalqDsa::CloseConnection()
{
    return Body([&] {
        const ExclusiveItems<ItemsHold> items(*this, root(), ItemsStep::Stops);
        ++closes_;
        Model().Close();
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString)
{
    idQuery_ = IdQuery != 0;
    reset_ = Reset != 0;
    return CDriver::Initialize(ResourceName, IdQuery, Reset, OptionString);
}

HRESULT HalqDsa::IIviDriver_get_Initialized(VARIANT_BOOL* val)
{
    return Body([&] {
        bool initialized = false;
        Model().Initialized.get(initialized);
        *val = comconv::FlagOut(initialized);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriver_Close() { return CDriver::Close(); }

HRESULT HalqDsa::IIviDriverOperation_put_Cache(VARIANT_BOOL val)
{
    // The framework's flag first: switching the cache off empties the attribute caches before the
    // model hears of it.
    CDriver::put_Cache(val);
    return Body([&] {
        Model().driverOperation->put_Cache(comconv::FlagIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_put_InterchangeCheck(VARIANT_BOOL val)
{
    // Interchange checking is not supported: True is the framework's refusal, and the model is
    // not told.
    if (const HRESULT framework = CDriver::put_InterchangeCheck(val); FAILED(framework))
        return framework;
    return Body([&] {
        Model().driverOperation->put_InterchangeCheck(comconv::FlagIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_put_QueryInstrumentStatus(VARIANT_BOOL val)
{
    return Body([&] {
        Model().driverOperation->put_QueryInstrumentStatus(comconv::FlagIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_put_RangeCheck(VARIANT_BOOL val)
{
    CDriver::put_RangeCheck(val);
    return Body([&] {
        Model().driverOperation->put_RangeCheck(comconv::FlagIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_put_RecordCoercions(VARIANT_BOOL val)
{
    CDriver::put_RecordCoercions(val);
    return Body([&] {
        Model().driverOperation->put_RecordCoercions(comconv::FlagIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_put_Simulate(VARIANT_BOOL val)
{
    if (const HRESULT framework = CDriver::put_Simulate(val); FAILED(framework))
        return framework;
    return Body([&] {
        Model().driverOperation->put_Simulate(comconv::FlagIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_InvalidateAllAttributes()
{
    return Body([&] {
        Model().driverOperation->InvalidateAllAttributes();
        InvalidateAttributeCache(this);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_GetNextInterchangeWarning(BSTR* val)
{
    return Body([&] {
        std::string warning;
        Model().driverOperation->GetNextInterchangeWarning(warning);
        *val = comconv::TextOut(warning);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverOperation_GetNextCoercionRecord(BSTR* val)
{
    return Body([&] {
        std::string record;
        Model().driverOperation->GetNextCoercionRecord(record);
        *val = comconv::TextOut(record);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverUtility_Reset()
{
    return Body([&] {
        {
            const ExclusiveItems<ItemsHold> items(*this, root(), ItemsStep::Stops);
            Model().utility->Reset();
        }
        DiscardCallbacks();
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverUtility_ResetWithDefaults()
{
    return Body([&] {
        {
            const ExclusiveItems<ItemsHold> items(*this, root(), ItemsStep::Stops);
            Model().utility->ResetWithDefaults();
        }
        DiscardCallbacks();
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverUtility_SelfTest(LONG* TestResult, BSTR* TestMessage)
{
    return Body([&] {
        int32_t result = 0;
        std::string message;
        Model().utility->SelfTest(result, message);
        *TestMessage = comconv::TextOut(message);
        *TestResult = result;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDriverUtility_ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage)
{
    return Body([&] {
        int32_t code = 0;
        std::string message;
        Model().utility->ErrorQuery(code, message);
        *ErrorMessage = comconv::TextOut(message);
        *ErrorCode = code;
        return S_OK;
    });
}

// The wrappers of the inherent interfaces, compiled here once for the whole driver object.
HALQ_WRAPPER_BODIES_IN_CLASS(HalqDsa, IIviDriver)
HALQDSA_INSTANTIATE_WRAPPERS_OF(Inherent)
