/*
 * Reads and writes the reference clock settings of a group of cards. Both source properties and
 * Configure pass the requested source through SourceToWrite, which may replace it or refuse it
 * depending on the time source of the controllers. Reads do not undo that replacement. The
 * timestamp source has further paths beside its property: two reads that differ only in how they
 * treat an empty answer, and a direct write of System that skips the rule.
 */
#include "dsa/sync/ImpDsaReferenceOscillator.h"

#include <string>
#include <string_view>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

// Plain int32_t copies of the enumerators, so that requests are compared and written as integers.
constexpr int32_t internalSource = HalqDsaReferenceOscillatorSourceInternal;
constexpr int32_t pxieClk100Source = HalqDsaReferenceOscillatorSourcePXIeClk100;
constexpr int32_t systemSource = HalqDsaReferenceOscillatorSourceSystem;
// ImpHalqInherent::GetControllerTimeSource's answer for controllers that all keep PTP time.
constexpr int32_t ptpControllers = 3;

// The source properties' rows, read as any group property and written through the source rule.
// The unsupported-path report names the key.
constexpr GroupProperty<int32_t> source{"ImpDigitizerReferenceOscillator::get_Source",
                                        "ImpDigitizerReferenceOscillator::put_Source", "source", "source"};
constexpr GroupProperty<int32_t> timestampSource{"ImpDigitizerReferenceOscillator::get_TimestampSource",
                                                 "ImpDigitizerReferenceOscillator::put_TimestampSource",
                                                 "timestamp_source", "timestamp_source"};

// The value the cards get for `requested`; `propertyName` names the property a refused System
// conflicts on.
int32_t SourceToWrite(ImpHalqInherent& root, int32_t requested, std::string_view propertyName)
{
    // Other values go through unchanged, unknown ones included, and the controllers are not asked
    // for their time source.
    if (requested != systemSource && requested != internalSource)
        return requested;
    const bool ptp = root.GetControllerTimeSource() == ptpControllers;
    // Internal itself is not sent to the cards: with PTP controllers they get System, otherwise
    // PXIeClk100. A later read may therefore show a source other than the one requested.
    if (requested == internalSource)
        return ptp ? systemSource : pxieClk100Source;
    // System needs PTP on the controllers. With any other answer the request is refused before a
    // write is made.
    if (!ptp)
        throw InternalException(E_HALQDSA_CONFIGURATION_CONFLICT,
                                root.errorStore.formatMessage(E_HALQDSA_CONFIGURATION_CONFLICT, propertyName, "System",
                                                              "Controller's Time Source", "not PTP"));
    return systemSource;
}

// A source setter: the property's row, with the source rule between the request and the write.
// A module that lacks the clock the rule picked refuses the write like any other setting: no
// second write with another clock is tried.
int32_t WriteSourceProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<int32_t>& property,
                            std::string_view propertyName, int32_t requested)
{
    // The rule runs inside the operation, so a conflict is handled like a failed write, and the
    // trace shows the requested value, not the replacement. The row's name serves the
    // unsupported-path report, while propertyName appears only in the conflict message.
    return RunModelOperation(root, Ladder::P, property.putTrace, property.notSupportedName, {{"val", requested}}, [&] {
        grouptable::Write(root, group, std::string(property.path), SourceToWrite(root, requested, propertyName));
    });
}

} // namespace

int32_t ImpDigitizerReferenceOscillator::Configure(DigitizerReferenceSource sourceValue, double frequency)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerReferenceOscillator::Configure", "Configure",
                             {{"source", sourceValue}, {"frequency", frequency}}, [&] {
                                 zure::Object record;
                                 // The frequency is sent whatever the source is, and is not
                                 // checked here.
                                 record["external_frequency"] = zure::Object(frequency);
                                 // The rule is applied before putGroup, so a refused System leaves
                                 // both the source and the frequency of the cards as they were.
                                 record["source"] = zure::Object(SourceToWrite(*root, sourceValue, "Source"));
                                 root->clientManager->putGroup(group, "configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_REFERENCE_OSCILLATOR_MEMBERS, DIGITIZER, ImpDigitizerReferenceOscillator)

int32_t ImpDigitizerReferenceOscillator::get_Source(DigitizerReferenceSource& value)
{
    return ReadGroupProperty(*root, group, source, value);
}
int32_t ImpDigitizerReferenceOscillator::put_Source(DigitizerReferenceSource value)
{
    // The last name goes into the conflict text, which is how a refusal tells Source from
    // TimestampSource.
    return WriteSourceProperty(*root, group, source, "Source", value);
}
int32_t ImpDigitizerReferenceOscillator::get_TimestampSource(DigitizerReferenceSource& value)
{
    return ReadGroupProperty(*root, group, timestampSource, value);
}
int32_t ImpDigitizerReferenceOscillator::put_TimestampSource(DigitizerReferenceSource value)
{
    return WriteSourceProperty(*root, group, timestampSource, "TimestampSource", value);
}

int32_t ImpDigitizerReferenceOscillator::ReadCommonTimestampSource(int32_t& value, bool emptyIsInternal)
{
    OperationFrame frame;
    frame.ladder = Ladder::I;
    // Pending thread errors are left out of the operation because the last line of this method
    // checks them itself.
    frame.checkThreadErrors = false;
    // This start value is also the answer when an empty transfer is accepted.
    int32_t common = internalSource;
    RunModelOperation(*root, frame, {}, [&] {
        try {
            root->ReadGroupInt32(group, std::string(timestampSource.path), common);
        } catch (const zure::EmptyTransfer&) {
            // Without the flag an empty transfer remains a failure; with it, the method goes on
            // with Internal.
            if (!emptyIsInternal)
                throw;
        }
    });
    // Assigned before the thread errors are checked, so the caller has the value even when the
    // returned status reports a pending error.
    value = common;
    return root->errorStore.checkThreadErrors();
}

int32_t ImpDigitizerReferenceOscillator::ReadTimestampSource(int32_t& value)
{
    // Here an empty answer is a failure, unlike in QueryTimestampSource.
    return ReadCommonTimestampSource(value, false);
}

void ImpDigitizerReferenceOscillator::SetSystemTimestampSource()
{
    // Neither SourceToWrite nor RunModelOperation is involved: the time source of the controllers
    // is not checked, and a failure reaches the caller as it was thrown. The caller has to know
    // beforehand that System fits.
    root->WriteGroupInt32(group, std::string(timestampSource.path), systemSource);
}

ImpDsaReferenceOscillator::ImpDsaReferenceOscillator(ImpHalqInherent* session)
    : ImpDigitizerReferenceOscillator(session)
{
    // Ties the delegates of the LibDsaReferenceOscillator side to this object; the base
    // constructor has run by then.
    HALQ_MODEL_BIND(HALQ_REFERENCE_OSCILLATOR_MEMBERS, LibDsaReferenceOscillator)
}

HALQ_MODEL_FORWARDERS(HALQ_REFERENCE_OSCILLATOR_MEMBERS, ImpDsaReferenceOscillator, ImpDigitizerReferenceOscillator)

int32_t ImpDsaReferenceOscillator::QueryTimestampSource(int32_t& value)
{
    // Passing true makes an empty answer read as Internal, so a caller cannot tell it from cards
    // that really report Internal.
    return ReadCommonTimestampSource(value, true);
}
