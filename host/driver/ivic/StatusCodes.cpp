#include "ivic/StatusCodes.h"

#include <algorithm>
#include <string>

#include "platform/com/ErrorInfo.h"
#include "platform/ivisession/IviSession.h"

namespace halq::ivic {
namespace {

// clang-format off
inline constexpr StatusMapping kHResultStatuses[] = {
    {static_cast<HRESULT>(0x80041001U), static_cast<ViStatus>(0xBFFA1001U)},
    {static_cast<HRESULT>(0x80042001U), static_cast<ViStatus>(0xBFFA2001U)},
    {static_cast<HRESULT>(0x80042002U), static_cast<ViStatus>(0xBFFA2002U)},
    {static_cast<HRESULT>(0x80042003U), static_cast<ViStatus>(0xBFFA2003U)},
    {static_cast<HRESULT>(0x80042004U), static_cast<ViStatus>(0xBFFA2004U)},
    {static_cast<HRESULT>(0x80043001U), static_cast<ViStatus>(0xBFFA2001U)},
    {static_cast<HRESULT>(0x80043002U), static_cast<ViStatus>(0xBFFA2002U)},
    {static_cast<HRESULT>(0x80043003U), static_cast<ViStatus>(0xBFFA2003U)},
    {static_cast<HRESULT>(0x80043004U), static_cast<ViStatus>(0xBFFA2004U)},
    {static_cast<HRESULT>(0x80043005U), static_cast<ViStatus>(0xBFFA2005U)},
    {static_cast<HRESULT>(0x80043006U), static_cast<ViStatus>(0xBFFA2006U)},
    {static_cast<HRESULT>(0x80043007U), static_cast<ViStatus>(0xBFFA2007U)},
    {static_cast<HRESULT>(0x80043008U), static_cast<ViStatus>(0xBFFA2008U)},
    {static_cast<HRESULT>(0x80043009U), static_cast<ViStatus>(0xBFFA2009U)},
    {static_cast<HRESULT>(0x80043010U), static_cast<ViStatus>(0xBFFA2010U)},
    {static_cast<HRESULT>(0x80044000U), static_cast<ViStatus>(0xBFFA51A0U)},
    {static_cast<HRESULT>(0x80044001U), static_cast<ViStatus>(0xBFFA51A7U)},
    {static_cast<HRESULT>(0x80044002U), static_cast<ViStatus>(0xBFFA51AEU)},
    {static_cast<HRESULT>(0x80044003U), static_cast<ViStatus>(0xBFFA51B5U)},
    {static_cast<HRESULT>(0x80044004U), static_cast<ViStatus>(0xBFFA51B6U)},
    {static_cast<HRESULT>(0x80044005U), static_cast<ViStatus>(0xBFFA519CU)},
    {static_cast<HRESULT>(0x80044006U), static_cast<ViStatus>(0xBFFA51A5U)},
    {static_cast<HRESULT>(0x80044007U), static_cast<ViStatus>(0xBFFA519FU)},
    {static_cast<HRESULT>(0x80044008U), static_cast<ViStatus>(0xBFFA519EU)},
    {static_cast<HRESULT>(0x80044009U), static_cast<ViStatus>(0xBFFA51ABU)},
    {static_cast<HRESULT>(0x8004400AU), static_cast<ViStatus>(0xBFFA51ACU)},
    {static_cast<HRESULT>(0x8004400BU), static_cast<ViStatus>(0xBFFA51B4U)},
    {static_cast<HRESULT>(0x8004400CU), static_cast<ViStatus>(0xBFFA51B1U)},
    {static_cast<HRESULT>(0x8004400DU), static_cast<ViStatus>(0xBFFA519DU)},
    {static_cast<HRESULT>(0x8004400EU), static_cast<ViStatus>(0xBFFA51A2U)},
    {static_cast<HRESULT>(0x8004400FU), static_cast<ViStatus>(0xBFFA51B0U)},
    {static_cast<HRESULT>(0x80044010U), static_cast<ViStatus>(0xBFFA5192U)},
    {static_cast<HRESULT>(0x80044011U), static_cast<ViStatus>(0xBFFA5193U)},
    {static_cast<HRESULT>(0x80044012U), static_cast<ViStatus>(0xBFFA51B2U)},
    {static_cast<HRESULT>(0x80044013U), static_cast<ViStatus>(0xBFFA4013U)},
    {static_cast<HRESULT>(0x80044014U), static_cast<ViStatus>(0xBFFA51A8U)},
    {static_cast<HRESULT>(0x80044015U), static_cast<ViStatus>(0xBFFA51A1U)},
    {static_cast<HRESULT>(0x80044016U), static_cast<ViStatus>(0xBFFA51ADU)},
    {static_cast<HRESULT>(0x80044017U), static_cast<ViStatus>(0xBFFA519BU)},
    {static_cast<HRESULT>(0x80044018U), static_cast<ViStatus>(0xBFFA519AU)},
    {static_cast<HRESULT>(0x80044019U), static_cast<ViStatus>(0xBFFA51B3U)},
    {static_cast<HRESULT>(0x8004401AU), static_cast<ViStatus>(0xBFFA51BCU)},
    {static_cast<HRESULT>(0x8004401BU), static_cast<ViStatus>(0xBFFA401BU)},
    {static_cast<HRESULT>(0x80044050U), static_cast<ViStatus>(0xBFFA51BAU)},
    {static_cast<HRESULT>(0x80044051U), static_cast<ViStatus>(0xBFFA51BBU)},
    {static_cast<HRESULT>(0x80044052U), static_cast<ViStatus>(0xBFFA51B8U)},
    {static_cast<HRESULT>(0x80044053U), static_cast<ViStatus>(0xBFFA51B7U)},
    {static_cast<HRESULT>(0x80044054U), static_cast<ViStatus>(0xBFFA51B9U)},
    {static_cast<HRESULT>(0x800440FDU), static_cast<ViStatus>(0xBFFA40FDU)},
    {static_cast<HRESULT>(0x800440FEU), static_cast<ViStatus>(0xBFFA40FEU)},
    {static_cast<HRESULT>(0x80044101U), static_cast<ViStatus>(0xBFFA4101U)},
    {static_cast<HRESULT>(0x80044102U), static_cast<ViStatus>(0xBFFA4102U)},
    {static_cast<HRESULT>(0x80044103U), static_cast<ViStatus>(0xBFFA4103U)},
    {static_cast<HRESULT>(0x80044104U), static_cast<ViStatus>(0xBFFA4104U)},
    {static_cast<HRESULT>(0x80044105U), static_cast<ViStatus>(0xBFFA4105U)},
    {static_cast<HRESULT>(0x80044106U), static_cast<ViStatus>(0xBFFA4106U)},
    {static_cast<HRESULT>(0x80044107U), static_cast<ViStatus>(0xBFFA5196U)},
    {static_cast<HRESULT>(0x80044108U), static_cast<ViStatus>(0xBFFA5197U)},
    {static_cast<HRESULT>(0x80044109U), static_cast<ViStatus>(0xBFFA5195U)},
    {static_cast<HRESULT>(0x80044201U), static_cast<ViStatus>(0xBFFA4201U)},
    {static_cast<HRESULT>(0x80044202U), static_cast<ViStatus>(0xBFFA4202U)},
    {static_cast<HRESULT>(0x80044203U), static_cast<ViStatus>(0xBFFA4203U)},
    {static_cast<HRESULT>(0x80044204U), static_cast<ViStatus>(0xBFFA4204U)},
    {static_cast<HRESULT>(0x80044205U), static_cast<ViStatus>(0xBFFA4205U)},
    {static_cast<HRESULT>(0x80044206U), static_cast<ViStatus>(0xBFFA4206U)},
    {static_cast<HRESULT>(0x80044207U), static_cast<ViStatus>(0xBFFA4207U)},
    {static_cast<HRESULT>(0x80047000U), static_cast<ViStatus>(0xBFFA0000U)},
    {static_cast<HRESULT>(0x80047001U), static_cast<ViStatus>(0xBFFA0001U)},
    {static_cast<HRESULT>(0x80047002U), static_cast<ViStatus>(0xBFFA0002U)},
    {static_cast<HRESULT>(0x80047003U), static_cast<ViStatus>(0xBFFA0003U)},
    {static_cast<HRESULT>(0x80047004U), static_cast<ViStatus>(0xBFFA0004U)},
    {static_cast<HRESULT>(0x8004700BU), static_cast<ViStatus>(0xBFFA000BU)},
    {static_cast<HRESULT>(0x80047010U), static_cast<ViStatus>(0xBFFA0010U)},
    {static_cast<HRESULT>(0x80047011U), static_cast<ViStatus>(0xBFFA0011U)},
    {static_cast<HRESULT>(0x80047012U), static_cast<ViStatus>(0xBFFA0012U)},
    {static_cast<HRESULT>(0x80047013U), static_cast<ViStatus>(0xBFFA0013U)},
    {static_cast<HRESULT>(0x8004701DU), static_cast<ViStatus>(0xBFFA001DU)},
    {static_cast<HRESULT>(0x80047020U), static_cast<ViStatus>(0xBFFA0020U)},
    {static_cast<HRESULT>(0x80047023U), static_cast<ViStatus>(0xBFFA0023U)},
    {static_cast<HRESULT>(0x80047044U), static_cast<ViStatus>(0xBFFA0044U)},
    {static_cast<HRESULT>(0x80047049U), static_cast<ViStatus>(0xBFFA0049U)},
    {static_cast<HRESULT>(0x8004704AU), static_cast<ViStatus>(0xBFFA004AU)},
    {static_cast<HRESULT>(0x8004704BU), static_cast<ViStatus>(0xBFFA004BU)},
    {static_cast<HRESULT>(0x8004704CU), static_cast<ViStatus>(0xBFFA004CU)},
    {static_cast<HRESULT>(0x80047056U), static_cast<ViStatus>(0xBFFA0056U)},
    {static_cast<HRESULT>(0x80047057U), static_cast<ViStatus>(0xBFFA0057U)},
    {static_cast<HRESULT>(0x80047058U), static_cast<ViStatus>(0xBFFA0058U)},
    {static_cast<HRESULT>(0x80047059U), static_cast<ViStatus>(0xBFFA0059U)},
    {static_cast<HRESULT>(0x8004705BU), static_cast<ViStatus>(0xBFFA005BU)},
    {static_cast<HRESULT>(0x8004705CU), static_cast<ViStatus>(0xBFFA005CU)},
    {static_cast<HRESULT>(0x8004705DU), static_cast<ViStatus>(0xBFFA005DU)},
    {static_cast<HRESULT>(0x8004705EU), static_cast<ViStatus>(0xBFFA005EU)},
    {static_cast<HRESULT>(0x8004705FU), static_cast<ViStatus>(0xBFFA005FU)},
    {static_cast<HRESULT>(0x80047060U), static_cast<ViStatus>(0xBFFA0060U)},
    {static_cast<HRESULT>(0x80047061U), static_cast<ViStatus>(0xBFFA0061U)},
    {static_cast<HRESULT>(0x80047062U), static_cast<ViStatus>(0xBFFA0062U)},
    {static_cast<HRESULT>(0x80047063U), static_cast<ViStatus>(0xBFFA0063U)},
    {static_cast<HRESULT>(0x80047064U), static_cast<ViStatus>(0xBFFA0064U)},
    {static_cast<HRESULT>(0x80047065U), static_cast<ViStatus>(0xBFFA0065U)},
    {static_cast<HRESULT>(0x80047066U), static_cast<ViStatus>(0xBFFA0066U)},
    {static_cast<HRESULT>(0x80047067U), static_cast<ViStatus>(0xBFFA0067U)},
    {static_cast<HRESULT>(0x00000000U), static_cast<ViStatus>(0x00000000U)},
    {static_cast<HRESULT>(0x00044000U), static_cast<ViStatus>(0x3FFA4000U)},
    {static_cast<HRESULT>(0x00044001U), static_cast<ViStatus>(0x3FFA4001U)},
    {static_cast<HRESULT>(0x00044002U), static_cast<ViStatus>(0x3FFA4002U)},
    {static_cast<HRESULT>(0x00044003U), static_cast<ViStatus>(0x3FFA4003U)},
    {static_cast<HRESULT>(0x00047065U), static_cast<ViStatus>(0x3FFA0065U)},
    {static_cast<HRESULT>(0x00047066U), static_cast<ViStatus>(0x3FFA0066U)},
    {static_cast<HRESULT>(0x00047067U), static_cast<ViStatus>(0x3FFA0067U)},
    {static_cast<HRESULT>(0x00047068U), static_cast<ViStatus>(0x3FFA0068U)},
    {static_cast<HRESULT>(0x00047069U), static_cast<ViStatus>(0x3FFA0069U)},
};

inline constexpr StatusText kStatusTexts[] = {
    {static_cast<ViStatus>(0xBFFA0000U), "Failure cannot recover."},
    {static_cast<ViStatus>(0xBFFA0001U), "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {static_cast<ViStatus>(0xBFFA0002U), "Cannot open file."},
    {static_cast<ViStatus>(0xBFFA0003U), "Error reading file."},
    {static_cast<ViStatus>(0xBFFA0004U), "Error writing file."},
    {static_cast<ViStatus>(0xBFFA000BU), "The pathname is invalid."},
    {static_cast<ViStatus>(0xBFFA000CU), "Attribute ID not recognized."},
    {static_cast<ViStatus>(0xBFFA000DU), "Attribute is read-only."},
    {static_cast<ViStatus>(0xBFFA000EU), "Attribute is write-only."},
    {static_cast<ViStatus>(0xBFFA0010U), "Invalid value (%1) for method %2, parameter %3."},
    {static_cast<ViStatus>(0xBFFA0011U), "Does not support this class-compliant feature: method %1"},
    {static_cast<ViStatus>(0xBFFA0012U), "Does not support this class-compliant feature: property %1."},
    {static_cast<ViStatus>(0xBFFA0013U), "Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 in method %3."},
    {static_cast<ViStatus>(0xBFFA0015U), "Wrong attribute accessor invoked for attribute type."},
    {static_cast<ViStatus>(0xBFFA001DU), "A connection to the instrument has not been established."},
    {static_cast<ViStatus>(0xBFFA0020U), "Unknown channel name."},
    {static_cast<ViStatus>(0xBFFA0023U), "Too many files are open."},
    {static_cast<ViStatus>(0xBFFA0044U), "A channel name is required."},
    {static_cast<ViStatus>(0xBFFA0049U), "The option string is missing an option name."},
    {static_cast<ViStatus>(0xBFFA004AU), "The option string is missing an option value."},
    {static_cast<ViStatus>(0xBFFA004BU), "The %1 name in the option string is unknown."},
    {static_cast<ViStatus>(0xBFFA004CU), "The %1 value in the option string is unknown."},
    {static_cast<ViStatus>(0xBFFA0056U), "Could not allocate necessary memory."},
    {static_cast<ViStatus>(0xBFFA0057U), "Operation in progress."},
    {static_cast<ViStatus>(0xBFFA0058U), "Null pointer passed for method %1, parameter %2."},
    {static_cast<ViStatus>(0xBFFA0059U), "Unexpected response from instrument."},
    {static_cast<ViStatus>(0xBFFA005BU), "File not found."},
    {static_cast<ViStatus>(0xBFFA005CU), "Invalid file format."},
    {static_cast<ViStatus>(0xBFFA005DU), "The instrument status is not available."},
    {static_cast<ViStatus>(0xBFFA005EU), "Instrument ID query failed."},
    {static_cast<ViStatus>(0xBFFA005FU), "Instrument reset failed."},
    {static_cast<ViStatus>(0xBFFA0060U), "Unknown resource."},
    {static_cast<ViStatus>(0xBFFA0061U), "The driver is already initialized."},
    {static_cast<ViStatus>(0xBFFA0062U), "The simulation state cannot be changed."},
    {static_cast<ViStatus>(0xBFFA0063U), "The number of levels in the selector is not valid for the %1 repeated capability."},
    {static_cast<ViStatus>(0xBFFA0064U), "The range %1 is not valid for the repeated capability %2."},
    {static_cast<ViStatus>(0xBFFA0065U), "Unknown name in selector."},
    {static_cast<ViStatus>(0xBFFA0066U), "The repeated capability selector is badly-formed."},
    {static_cast<ViStatus>(0xBFFA0067U), "Unknown physical repeated capability selector."},
    {static_cast<ViStatus>(0xBFFA1001U), "Trigger source is not set to software trigger."},
    {static_cast<ViStatus>(0xBFFA1190U), "Invalid session handle."},
    {static_cast<ViStatus>(0xBFFA2001U), "Channel %1 is not enabled."},
    {static_cast<ViStatus>(0xBFFA2002U), "Maximum time exceeded before the operation completed."},
    {static_cast<ViStatus>(0xBFFA2003U), "Trigger source is not set to software trigger."},
    {static_cast<ViStatus>(0xBFFA2004U), "Records to acquire is greater than 1. Multi-record acquisition fetch must be used."},
    {static_cast<ViStatus>(0xBFFA2005U), "The event source has not been specified."},
    {static_cast<ViStatus>(0xBFFA2006U), "The specified event source is not valid."},
    {static_cast<ViStatus>(0xBFFA2007U), "The alarm is already a member of the collection."},
    {static_cast<ViStatus>(0xBFFA2008U), "The specified alarm has not been defined."},
    {static_cast<ViStatus>(0xBFFA2009U), "The event source cannot operate in driven mode while serving as the wired-OR bias."},
    {static_cast<ViStatus>(0xBFFA2010U), "The reserved repeated capability cannot be removed from the collection."},
    {static_cast<ViStatus>(0xBFFA4013U), "Instrument model does not support this feature."},
    {static_cast<ViStatus>(0xBFFA401BU), "Operation not allowed when DataReaderEnabled is set to False: %s"},
    {static_cast<ViStatus>(0xBFFA40FDU), "I/O error."},
    {static_cast<ViStatus>(0xBFFA40FEU), "I/O timeout error."},
    {static_cast<ViStatus>(0xBFFA4101U), "This span is not available when oversampling is enabled."},
    {static_cast<ViStatus>(0xBFFA4102U), "The Immediate source cannot be included when performing logical-OR or logical-AND operations with other sources."},
    {static_cast<ViStatus>(0xBFFA4103U), "This callback has already been registered. A callback may only be registered once."},
    {static_cast<ViStatus>(0xBFFA4104U), "This operation cannot be performed while the alarm is enabled"},
    {static_cast<ViStatus>(0xBFFA4105U), "Measurement State must be Idle to synchronize"},
    {static_cast<ViStatus>(0xBFFA4106U), "This operation cannot be performed while unsynchronized"},
    {static_cast<ViStatus>(0xBFFA4201U), "No waveforms available."},
    {static_cast<ViStatus>(0xBFFA4202U), "Waveform in use."},
    {static_cast<ViStatus>(0xBFFA4203U), "No sequences available."},
    {static_cast<ViStatus>(0xBFFA4204U), "Sequence in use."},
    {static_cast<ViStatus>(0xBFFA4205U), "Invalid Waveform Channel. Waveform was created on channel %s and is being configured on channel %s."},
    {static_cast<ViStatus>(0xBFFA4206U), "Failed to program arbitrary waveform: %s"},
    {static_cast<ViStatus>(0xBFFA4207U), "Cannot enable while in shutdown."},
    {static_cast<ViStatus>(0xBFFA5192U), "Streaming is already enabled. To change streaming parameters, disable streaming and then re-enable."},
    {static_cast<ViStatus>(0xBFFA5193U), "One or more errors have occurred in a separate driver thread. Check your error queue for details."},
    {static_cast<ViStatus>(0xBFFA5195U), "Analog channel trigger sources cannot be enabled at the same time as other trigger source types."},
    {static_cast<ViStatus>(0xBFFA5196U), "TEDS cannot be enabled while the channel's input is being actively driven"},
    {static_cast<ViStatus>(0xBFFA5197U), "Measurements may not be initiated while TEDS is enabled on any channels"},
    {static_cast<ViStatus>(0xBFFA519AU), "The current device configuration is beyond the capabilities of the instrument: %s"},
    {static_cast<ViStatus>(0xBFFA519BU), "The value of %s (%s) conflicts with the value of %s (%s)."},
    {static_cast<ViStatus>(0xBFFA519CU), "No items in error queue."},
    {static_cast<ViStatus>(0xBFFA519DU), "The fifo experienced an overflow condition and acquisition has been halted."},
    {static_cast<ViStatus>(0xBFFA519EU), "Error while accessing nonvolatile storage."},
    {static_cast<ViStatus>(0xBFFA519FU), "Inconsistent file state."},
    {static_cast<ViStatus>(0xBFFA51A0U), "An internal error has occurred: %s."},
    {static_cast<ViStatus>(0xBFFA51A1U), "The currently loaded calibration is invalid: %s."},
    {static_cast<ViStatus>(0xBFFA51A2U), "The device returned an invalid VRT data frame: %s"},
    {static_cast<ViStatus>(0xBFFA51A5U), "Maximum size exceeded."},
    {static_cast<ViStatus>(0xBFFA51A7U), "A network error has occurred: %s."},
    {static_cast<ViStatus>(0xBFFA51A8U), "The operation is only valid when streaming is enabled."},
    {static_cast<ViStatus>(0xBFFA51ABU), "Calibration is currently in progress."},
    {static_cast<ViStatus>(0xBFFA51ACU), "Operation cannot be completed while an acquisition is in progress."},
    {static_cast<ViStatus>(0xBFFA51ADU), "This operation cannot be completed when connected to multiple plug-in modules."},
    {static_cast<ViStatus>(0xBFFA51AEU), "The repeated capability identifier %s already exists."},
    {static_cast<ViStatus>(0xBFFA51B0U), "Start is required to gather data but has not occurred."},
    {static_cast<ViStatus>(0xBFFA51B1U), "SendSoftStart can only be used when the Start source is software."},
    {static_cast<ViStatus>(0xBFFA51B2U), "SendSoftSync can only be used when the Sync source is software."},
    {static_cast<ViStatus>(0xBFFA51B3U), "An error has occurred during synchronization: %s"},
    {static_cast<ViStatus>(0xBFFA51B4U), "I/O error writing to TEDS one-wire device controller: %s."},
    {static_cast<ViStatus>(0xBFFA51B5U), "Timeout exceeded."},
    {static_cast<ViStatus>(0xBFFA51B6U), "Upgrade failed."},
    {static_cast<ViStatus>(0xBFFA51B7U), "Invalid log file access mode. Valid modes are 'w' for write, or 'a' for append."},
    {static_cast<ViStatus>(0xBFFA51B8U), "Log file already open."},
    {static_cast<ViStatus>(0xBFFA51B9U), "The specified module does not exist at the specified slot."},
    {static_cast<ViStatus>(0xBFFA51BAU), "Virtual instrument not consistent across slots."},
    {static_cast<ViStatus>(0xBFFA51BBU), "No modules initialized."},
    {static_cast<ViStatus>(0xBFFA51BCU), "Error writing file: %s"},
    {static_cast<ViStatus>(0x00000000U), "Success."},
    {static_cast<ViStatus>(0x3FFA0065U), "ID Query is not supported by this instrument."},
    {static_cast<ViStatus>(0x3FFA0066U), "Reset is not supported by this instrument."},
    {static_cast<ViStatus>(0x3FFA0067U), "Self test is not supported by this instrument."},
    {static_cast<ViStatus>(0x3FFA0068U), "Error query is not supported by this instrument."},
    {static_cast<ViStatus>(0x3FFA0069U), "Firmware revision query is not supported by this instrument."},
    {static_cast<ViStatus>(0x3FFA4000U), "The fifo experienced an overflow condition, and some data has been lost."},
    {static_cast<ViStatus>(0x3FFA4001U), "A newer revision of the %s has been detected - it is advisable to upgrade this product"},
    {static_cast<ViStatus>(0x3FFA4002U), "A direct PCIe connection is not available for the card in slot %s. A socket connection will be used instead."},
    {static_cast<ViStatus>(0x3FFA4003U), "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost."},
};
// clang-format on

static_assert(std::size(kHResultStatuses) == 111);
static_assert(std::size(kStatusTexts) == 112);
static_assert(std::ranges::is_sorted(kHResultStatuses, {}, &StatusMapping::hresult));
static_assert(std::ranges::adjacent_find(kHResultStatuses, {}, &StatusMapping::hresult) == std::end(kHResultStatuses));
static_assert(std::ranges::is_sorted(kStatusTexts, {}, &StatusText::status));
static_assert(std::ranges::adjacent_find(kStatusTexts, {}, &StatusText::status) == std::end(kStatusTexts));

} // namespace

std::span<const StatusMapping> HResultStatuses() { return kHResultStatuses; }
std::span<const StatusText> StatusTexts() { return kStatusTexts; }

ViStatus MapHResultToStatus(ViSession session, HRESULT result)
{
    if (result == S_OK)
        return VI_SUCCESS;
    const auto found = std::ranges::lower_bound(kHResultStatuses, result, {}, &StatusMapping::hresult);
    const ViStatus status =
        found != std::end(kHResultStatuses) && found->hresult == result ? found->status : kStatusUnmapped;
    return ReportComError(session, status);
}

ViStatus ReportComError(ViSession session, ViStatus status)
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return status;
    BSTR description = nullptr;
    std::string text;
    try {
        if (info->GetDescription(&description) == S_OK)
            text = platform::Utf8FromBstr(description);
    } catch (...) {
        SysFreeString(description);
        info->Release();
        throw;
    }
    SysFreeString(description);
    info->Release();
    return SetSessionError(session, status, text);
}

ViStatus SetSessionError(ViSession session, ViStatus status, std::string_view text)
{
    const std::string copy(text);
    IviSession_SetError(session, status, copy.c_str());
    return status;
}

std::string_view LookupStatusMessage(ViStatus status)
{
    const auto found = std::ranges::lower_bound(kStatusTexts, status, {}, &StatusText::status);
    return found != std::end(kStatusTexts) && found->status == status ? found->text : std::string_view();
}

ViStatus SetDriverError(ViSession session, ViStatus status)
{
    const std::string_view text = LookupStatusMessage(status);
    if (text.empty())
        return status;
    return SetSessionError(session, status, "HalqDsa: " + std::string(text));
}

} // namespace halq::ivic
