// The two status tables against the rows of the status table typed here, and what mapping a
// HRESULT records: the thread's COM error description, taken off the thread, or for a failure
// without one the system's text of the HRESULT or the status's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IvicSpies.h"
#include "ivic/StatusCodes.h"
#include "transport/ErrorCatalogue.h"

namespace {

using halq::ivic::LookupStatusMessage;
using halq::ivic::MapHResultToStatus;
using ivictest::TakeError;

// Status codes with the top bit set do not fit a signed 32-bit value, and a braced initializer
// would reject the unsigned literal as narrowing. The explicit cast keeps the bit pattern:
// 0xBFFA0058 becomes -1074134952, so an error is negative and a warning such as 0x3FFA0065 stays
// positive.
constexpr ViStatus S(unsigned value) { return static_cast<ViStatus>(value); }
// The same cast for the COM side: 0x80044001 becomes -2147205119, a failure by its sign, while
// 0x00047065 stays positive and counts as a success code with a warning in it.
constexpr HRESULT H(unsigned value) { return static_cast<HRESULT>(value); }

// One status with the HRESULTs that lead to it. The relation is many to one: an HRESULT belongs to
// a single row, but a row may list several or none.
struct StatusRow {
    ViStatus status;
    // Empty for a status that no HRESULT maps to, such as 0xBFFA000C, whose text can still be
    // looked up. 0xBFFA2001 to 0xBFFA2004 list two each, one from the 0x80042xxx codes and one
    // from the 0x80043xxx codes.
    std::vector<HRESULT> hresults;
    // The text as the lookup gives it, with placeholders such as %s and %1 still unfilled.
    const char* text;
};

// clang-format off
const StatusRow kRows[] = {
    {S(0xBFFA401CU), {H(0x8004401CU)}, "Operation not allowed while a storage device is enabled: %s"},
    {S(0xBFFA4301U), {H(0x80044301U)}, "A conflicting route already exists"},
    {S(0xBFFA4302U), {H(0x80044302U)}, "Trigger line already reserved"},
    {S(0xBFFA4303U), {H(0x80044303U)}, "Trigger line is not reserved"},
    {S(0xBFFA4304U), {H(0x80044304U)}, "The route from %s, %s to %s, %s is not a valid route."},
    {S(0xBFFA4401U), {H(0x80044401U)}, "The specified channels are from different plug-in modules."},
    {S(0xBFFA4402U), {H(0x80044402U)}, "The specified setPath string is discontinuous."},
    {S(0xBFFA4403U), {H(0x80044403U)}, "Unknown slot number."},
    {S(0xBFFA4404U), {H(0x80044404U)}, "Internal error occurred while processing scanlist."},
    {S(0xBFFA4405U), {H(0x80044405U)}, "The specified channel is not a source."},
    {S(0xBFFA4406U), {H(0x80044406U)}, "Unknown channel specified for channel one."},
    {S(0xBFFA4407U), {H(0x80044407U)}, "Unknown channel specified for channel two."},
    {S(0xBFFA4408U), {H(0x80044408U)}, "Relay(s) currently in use."},
    {S(0xBFFA4409U), {H(0x80044409U)}, "Cannot disconnect a channel or relay from itself"},
    {S(0xBFFA440AU), {H(0x8004440AU)}, "Invalid coil value."},
    {S(0xBFFA440CU), {H(0x8004440CU)}, "Unknown exclude list."},
    {S(0xBFFA440DU), {H(0x8004440DU)}, "Duplicate exclude list name. Another exclude list entry is identified by the specified name."},
    {S(0xBFFA440EU), {H(0x8004440EU)}, "Exclude list violated."},
    {S(0xBFFA4410U), {H(0x80044410U)}, "Internal driver data structure corruption."},
    {S(0xBFFA4411U), {H(0x80044411U)}, "Resource conflict exists."},
    {S(0xBFFA4412U), {H(0x80044412U)}, "Invalid switch path."},
    {S(0xBFFA4413U), {H(0x80044413U)}, "Invalid boolean value."},
    {S(0xBFFA4414U), {H(0x80044414U)}, "Communication error."},
    {S(0xBFFA4415U), {H(0x80044415U)}, "Error occurred while parsing the switch path string."},
    {S(0xBFFA4416U), {H(0x80044416U)}, "Channel wire modes do not match."},
    {S(0xBFFA4417U), {H(0x80044417U)}, "Unknown relay name."},
    {S(0xBFFA4418U), {H(0x80044418U)}, "Source channels list violated."},
    {S(0xBFFA4419U), {H(0x80044419U)}, "Cannot toggle relay."},
    {S(0xBFFA441AU), {H(0x8004441AU)}, "FPGA commanded drive state does not match with confidence readback."},
    {S(0xBFFA441BU), {H(0x8004441BU)}, "Unknown bit pattern set."},
    {S(0xBFFA441CU), {H(0x8004441CU)}, "Cannot query relay state."},
    {S(0xBFFA441DU), {H(0x8004441DU)}, "Cannot query odometer of a relay that is controlled by multiple coils."},
    {S(0xBFFA441EU), {H(0x8004441EU)}, "Cannot execute scanlist because a relay in the scanlist cannot perform MBB."},
    {S(0xBFFA4420U), {H(0x80044420U)}, "Interface not available in this mode."},
    {S(0xBFFA4421U), {H(0x80044421U)}, "Internal driver null pointer detected."},
    {S(0xBFFA4422U), {H(0x80044422U)}, "Device configuration file malformed. %s"},
    {S(0xBFFA4423U), {H(0x80044423U)}, "Device configuration file not available."},
    {S(0xBFFA4424U), {H(0x80044424U)}, "Must specify slot number(s) when simulating."},
    {S(0xBFFA4425U), {H(0x80044425U)}, "Simulation environment variable not found."},
    {S(0xBFFA4426U), {H(0x80044426U)}, "Unknown module type. Must specify module name when simulating."},
    {S(0xBFFA4451U), {H(0x80044451U)}, "Self Test has detected faulty relays."},
    {S(0xBFFA4452U), {H(0x80044452U)}, "Self Test cannot be performed due to unknown errors."},
    {S(0x00000000U), {H(0x00000000U)}, "Success."},
    {S(0x3FFA0065U), {H(0x00047065U)}, "ID Query is not supported by this instrument."},
    {S(0x3FFA0066U), {H(0x00047066U)}, "Reset is not supported by this instrument."},
    {S(0x3FFA0067U), {H(0x00047067U)}, "Self test is not supported by this instrument."},
    {S(0x3FFA0068U), {H(0x00047068U)}, "Error query is not supported by this instrument."},
    {S(0x3FFA0069U), {H(0x00047069U)}, "Firmware revision query is not supported by this instrument."},
    {S(0x3FFA4000U), {H(0x00044000U)}, "The fifo experienced an overflow condition, and some data has been lost."},
    {S(0x3FFA4001U), {H(0x00044001U)}, "A newer revision of the %s has been detected - it is advisable to upgrade this product"},
    {S(0x3FFA4002U), {H(0x00044002U)}, "A direct PCIe connection is not available for the card in slot %s. A socket connection will be used instead."},
    {S(0x3FFA4003U), {H(0x00044003U)}, "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost."},
    {S(0xBFFA0000U), {H(0x80047000U)}, "Failure cannot recover."},
    {S(0xBFFA0001U), {H(0x80047001U)}, "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {S(0xBFFA0002U), {H(0x80047002U)}, "Cannot open file."},
    {S(0xBFFA0003U), {H(0x80047003U)}, "Error reading file."},
    {S(0xBFFA0004U), {H(0x80047004U)}, "Error writing file."},
    {S(0xBFFA000BU), {H(0x8004700BU)}, "The pathname is invalid."},
    {S(0xBFFA000CU), {}, "Attribute ID not recognized."},
    {S(0xBFFA000DU), {}, "Attribute is read-only."},
    {S(0xBFFA000EU), {}, "Attribute is write-only."},
    {S(0xBFFA0010U), {H(0x80047010U)}, "Invalid value (%1) for method %2, parameter %3."},
    {S(0xBFFA0011U), {H(0x80047011U)}, "Does not support this class-compliant feature: method %1"},
    {S(0xBFFA0012U), {H(0x80047012U)}, "Does not support this class-compliant feature: property %1."},
    {S(0xBFFA0013U), {H(0x80047013U)}, "Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 in method %3."},
    {S(0xBFFA0015U), {}, "Wrong attribute accessor invoked for attribute type."},
    {S(0xBFFA001DU), {H(0x8004701DU)}, "A connection to the instrument has not been established."},
    {S(0xBFFA0020U), {H(0x80047020U)}, "Unknown channel name."},
    {S(0xBFFA0023U), {H(0x80047023U)}, "Too many files are open."},
    {S(0xBFFA0044U), {H(0x80047044U)}, "A channel name is required."},
    {S(0xBFFA0049U), {H(0x80047049U)}, "The option string is missing an option name."},
    {S(0xBFFA004AU), {H(0x8004704AU)}, "The option string is missing an option value."},
    {S(0xBFFA004BU), {H(0x8004704BU)}, "The %1 name in the option string is unknown."},
    {S(0xBFFA004CU), {H(0x8004704CU)}, "The %1 value in the option string is unknown."},
    {S(0xBFFA0056U), {H(0x80047056U)}, "Could not allocate necessary memory."},
    {S(0xBFFA0057U), {H(0x80047057U)}, "Operation in progress."},
    {S(0xBFFA0058U), {H(0x80047058U)}, "Null pointer passed for method %1, parameter %2."},
    {S(0xBFFA0059U), {H(0x80047059U)}, "Unexpected response from instrument."},
    {S(0xBFFA005BU), {H(0x8004705BU)}, "File not found."},
    {S(0xBFFA005CU), {H(0x8004705CU)}, "Invalid file format."},
    {S(0xBFFA005DU), {H(0x8004705DU)}, "The instrument status is not available."},
    {S(0xBFFA005EU), {H(0x8004705EU)}, "Instrument ID query failed."},
    {S(0xBFFA005FU), {H(0x8004705FU)}, "Instrument reset failed."},
    {S(0xBFFA0060U), {H(0x80047060U)}, "Unknown resource."},
    {S(0xBFFA0061U), {H(0x80047061U)}, "The driver is already initialized."},
    {S(0xBFFA0062U), {H(0x80047062U)}, "The simulation state cannot be changed."},
    {S(0xBFFA0063U), {H(0x80047063U)}, "The number of levels in the selector is not valid for the %1 repeated capability."},
    {S(0xBFFA0064U), {H(0x80047064U)}, "The range %1 is not valid for the repeated capability %2."},
    {S(0xBFFA0065U), {H(0x80047065U)}, "Unknown name in selector."},
    {S(0xBFFA0066U), {H(0x80047066U)}, "The repeated capability selector is badly-formed."},
    {S(0xBFFA0067U), {H(0x80047067U)}, "Unknown physical repeated capability selector."},
    {S(0xBFFA1001U), {H(0x80041001U)}, "Trigger source is not set to software trigger."},
    {S(0xBFFA1190U), {}, "Invalid session handle."},
    {S(0xBFFA2001U), {H(0x80042001U), H(0x80043001U)}, "Channel %1 is not enabled."},
    {S(0xBFFA2002U), {H(0x80042002U), H(0x80043002U)}, "Maximum time exceeded before the operation completed."},
    {S(0xBFFA2003U), {H(0x80042003U), H(0x80043003U)}, "Trigger source is not set to software trigger."},
    {S(0xBFFA2004U), {H(0x80042004U), H(0x80043004U)}, "Records to acquire is greater than 1. Multi-record acquisition fetch must be used."},
    {S(0xBFFA2005U), {H(0x80043005U)}, "The event source has not been specified."},
    {S(0xBFFA2006U), {H(0x80043006U)}, "The specified event source is not valid."},
    {S(0xBFFA2007U), {H(0x80043007U)}, "The alarm is already a member of the collection."},
    {S(0xBFFA2008U), {H(0x80043008U)}, "The specified alarm has not been defined."},
    {S(0xBFFA2009U), {H(0x80043009U)}, "The event source cannot operate in driven mode while serving as the wired-OR bias."},
    {S(0xBFFA2010U), {H(0x80043010U)}, "The reserved repeated capability cannot be removed from the collection."},
    {S(0xBFFA4013U), {H(0x80044013U)}, "Instrument model does not support this feature."},
    {S(0xBFFA401BU), {H(0x8004401BU)}, "Operation not allowed when DataReaderEnabled is set to False: %s"},
    {S(0xBFFA40FDU), {H(0x800440FDU)}, "I/O error."},
    {S(0xBFFA40FEU), {H(0x800440FEU)}, "I/O timeout error."},
    {S(0xBFFA4101U), {H(0x80044101U)}, "This span is not available when oversampling is enabled."},
    {S(0xBFFA4102U), {H(0x80044102U)}, "The Immediate source cannot be included when performing logical-OR or logical-AND operations with other sources."},
    {S(0xBFFA4103U), {H(0x80044103U)}, "This callback has already been registered. A callback may only be registered once."},
    {S(0xBFFA4104U), {H(0x80044104U)}, "This operation cannot be performed while the alarm is enabled"},
    {S(0xBFFA4105U), {H(0x80044105U)}, "Measurement State must be Idle to synchronize"},
    {S(0xBFFA4106U), {H(0x80044106U)}, "This operation cannot be performed while unsynchronized"},
    {S(0xBFFA4201U), {H(0x80044201U)}, "No waveforms available."},
    {S(0xBFFA4202U), {H(0x80044202U)}, "Waveform in use."},
    {S(0xBFFA4203U), {H(0x80044203U)}, "No sequences available."},
    {S(0xBFFA4204U), {H(0x80044204U)}, "Sequence in use."},
    {S(0xBFFA4205U), {H(0x80044205U)}, "Invalid Waveform Channel. Waveform was created on channel %s and is being configured on channel %s."},
    {S(0xBFFA4206U), {H(0x80044206U)}, "Failed to program arbitrary waveform: %s"},
    {S(0xBFFA4207U), {H(0x80044207U)}, "Cannot enable while in shutdown."},
    {S(0xBFFA5192U), {H(0x80044010U)}, "Streaming is already enabled. To change streaming parameters, disable streaming and then re-enable."},
    {S(0xBFFA5193U), {H(0x80044011U)}, "One or more errors have occurred in a separate driver thread. Check your error queue for details."},
    {S(0xBFFA5195U), {H(0x80044109U)}, "Analog channel trigger sources cannot be enabled at the same time as other trigger source types."},
    {S(0xBFFA5196U), {H(0x80044107U)}, "TEDS cannot be enabled while the channel's input is being actively driven"},
    {S(0xBFFA5197U), {H(0x80044108U)}, "Measurements may not be initiated while TEDS is enabled on any channels"},
    {S(0xBFFA519AU), {H(0x80044018U)}, "The current device configuration is beyond the capabilities of the instrument: %s"},
    {S(0xBFFA519BU), {H(0x80044017U)}, "The value of %s (%s) conflicts with the value of %s (%s)."},
    {S(0xBFFA519CU), {H(0x80044005U)}, "No items in error queue."},
    {S(0xBFFA519DU), {H(0x8004400DU)}, "The fifo experienced an overflow condition and acquisition has been halted."},
    {S(0xBFFA519EU), {H(0x80044008U)}, "Error while accessing nonvolatile storage."},
    {S(0xBFFA519FU), {H(0x80044007U)}, "Inconsistent file state."},
    {S(0xBFFA51A0U), {H(0x80044000U)}, "An internal error has occurred: %s."},
    {S(0xBFFA51A1U), {H(0x80044015U)}, "The currently loaded calibration is invalid: %s."},
    {S(0xBFFA51A2U), {H(0x8004400EU)}, "The device returned an invalid VRT data frame: %s"},
    {S(0xBFFA51A5U), {H(0x80044006U)}, "Maximum size exceeded."},
    {S(0xBFFA51A7U), {H(0x80044001U)}, "A network error has occurred: %s."},
    {S(0xBFFA51A8U), {H(0x80044014U)}, "The operation is only valid when streaming is enabled."},
    {S(0xBFFA51ABU), {H(0x80044009U)}, "Calibration is currently in progress."},
    {S(0xBFFA51ACU), {H(0x8004400AU)}, "Operation cannot be completed while an acquisition is in progress."},
    {S(0xBFFA51ADU), {H(0x80044016U)}, "This operation cannot be completed when connected to multiple plug-in modules."},
    {S(0xBFFA51AEU), {H(0x80044002U)}, "The repeated capability identifier %s already exists."},
    {S(0xBFFA51B0U), {H(0x8004400FU)}, "Start is required to gather data but has not occurred."},
    {S(0xBFFA51B1U), {H(0x8004400CU)}, "SendSoftStart can only be used when the Start source is software."},
    {S(0xBFFA51B2U), {H(0x80044012U)}, "SendSoftSync can only be used when the Sync source is software."},
    {S(0xBFFA51B3U), {H(0x80044019U)}, "An error has occurred during synchronization: %s"},
    {S(0xBFFA51B4U), {H(0x8004400BU)}, "I/O error writing to TEDS one-wire device controller: %s."},
    {S(0xBFFA51B5U), {H(0x80044003U)}, "Timeout exceeded."},
    {S(0xBFFA51B6U), {H(0x80044004U)}, "Upgrade failed."},
    {S(0xBFFA51B7U), {H(0x80044053U)}, "Invalid log file access mode. Valid modes are 'w' for write, or 'a' for append."},
    {S(0xBFFA51B8U), {H(0x80044052U)}, "Log file already open."},
    {S(0xBFFA51B9U), {H(0x80044054U)}, "The specified module does not exist at the specified slot."},
    {S(0xBFFA51BAU), {H(0x80044050U)}, "Virtual instrument not consistent across slots."},
    {S(0xBFFA51BBU), {H(0x80044051U)}, "No modules initialized."},
    {S(0xBFFA51BCU), {H(0x8004401AU)}, "Error writing file: %s"},
};
// clang-format on

TEST(StatusCodes, EveryHResultMapsToItsStatusAndEveryStatusHasItsText)
{
    // Mapping needs a session to record into, although this test looks at the returned status
    // alone; what gets recorded is the subject of the last test.
    ViSession vi = VI_NULL;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    // Counts the HRESULTs actually mapped, so that the total can be held against the size of the
    // production table below.
    size_t hresults = 0;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const StatusRow& row = kRows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": status 0x" << std::hex << static_cast<unsigned>(row.status));
        // Runs for each row, including those without an HRESULT, for which it is the sole check. A
        // placeholder filled in or dropped by the lookup would fail here.
        EXPECT_EQ(LookupStatusMessage(row.status), row.text);
        // A row with an empty list passes straight through; a shared status goes round twice, so
        // both of its codes are mapped.
        for (HRESULT hresult : row.hresults) {
            ++hresults;
            // Success is a row like the others: HRESULT 0 has to come back as status 0.
            EXPECT_EQ(MapHResultToStatus(vi, hresult), row.status) << "HRESULT 0x" << std::hex << static_cast<unsigned>(hresult);
        }
    }
    // Guards the typed table itself: a row lost from it would otherwise just go untested. A new
    // status needs its row above and this number raised together with the ones below.
    EXPECT_EQ(std::size(kRows), 154U);
    // The two totals differ by one because five rows list no HRESULT and four list two: 154 - 5 +
    // 4 = 153.
    EXPECT_EQ(hresults, 153U);
    // The loop shows that each typed row can be found; equal sizes then rule out extra entries, so
    // the comparison holds in both directions. This works as long as no status is typed twice
    // above.
    EXPECT_EQ(halq::ivic::StatusTexts().size(), 154U) << "no status beyond the rows";
    // The same argument for the HRESULT table: 153 typed codes were mapped as expected, so an
    // entry beyond them would make its size larger.
    EXPECT_EQ(halq::ivic::HResultStatuses().size(), 153U) << "no HRESULT beyond the rows";
    IviSession_Dispose(vi);
}

// A code of the driver's own catalogue that reached a C caller as 0x80000000 "Unspecified error."
// would hide what failed: each has its status, an error for a failure and a warning for a warning.
TEST(StatusCodes, EveryCodeOfTheDriversCatalogueHasItsOwnStatus)
{
    // One session serves the whole loop; errors recorded by earlier rows may pile up in it or be
    // replaced, since nothing here reads them.
    ViSession vi = VI_NULL;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    // The catalogue comes from the transport side and is not derived from the rows above, so a
    // code added there without a status of its own is noticed by this test and not by the previous
    // one.
    const auto catalogue = driverMessageCatalogue();
    // A lower bound, so that an empty or truncated catalogue cannot pass by giving the loop
    // nothing to do, while new entries need no change here.
    EXPECT_GE(catalogue.size(), 95U);
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const CatalogueRow& row = catalogue[i];
        // Names the code and its catalogue text in a failure message, which is what one needs to
        // find the missing mapping.
        SCOPED_TRACE(testing::Message() << "row " << i << ": 0x" << std::hex << static_cast<uint32_t>(row.code) << " "
                                        << row.text);
        // The code goes in as the driver would return it, sign included; no description was left
        // by this loop, so the status depends on the code alone.
        const ViStatus status = MapHResultToStatus(vi, static_cast<HRESULT>(row.code));
        // 0x80000000 is the fallback for a code without an entry, as E_NOTIMPL shows in the next
        // test. Meeting it here means the catalogue code is missing from the HRESULT table.
        EXPECT_NE(status, S(0x80000000U));
        // Compares severity by sign: 0x80044003 and its status 0xBFFA51B5 are both negative,
        // 0x00047065 and 0x3FFA0065 both positive. A failure mapped to a positive status would
        // look like a warning to a C caller that tests for status < 0.
        EXPECT_EQ(status < 0, row.code < 0);
        // The lookup answers an unlisted status with an empty text, so this catches an HRESULT
        // entry that points at a status without a message.
        EXPECT_FALSE(std::string(LookupStatusMessage(status)).empty());
    }
    IviSession_Dispose(vi);
}

// Follows the choice of text: a description on the thread wins, a failure without one gets a text
// made for it, and success or a bare warning records nothing. Each case starts from a known error
// in the session and a thread without a description, so that what changed can be put down to the
// one mapping call.
TEST(StatusCodes, MappingRecordsTheThreadsDescriptionOrTheFailuresText)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    struct Case {
        // The code handed to the mapping, independent of whether a description is left for it.
        HRESULT hresult;
        const char* left; // the description left on the thread, or null for none
        ViStatus status;
        // Equal to status when something is recorded; 7 is the seeded code and means the session
        // was not touched.
        ViStatus recordedCode;
        // A description from the thread appears as it was left, whereas a text supplied by the
        // mapping starts with "HalqDsa: ".
        const char* recordedText;
    };
    // S_OK ignores even a description that is there, but S_FALSE is not in the table and so
    // becomes 0x80000000 with its description. The warning 0x00047065 returns 0x3FFA0065 either
    // way and is recorded just when it has a description. An empty description counts as none:
    // 0x80043001 with "" gets the system text. 0x80042001 shares its status 0xBFFA2001, yet the
    // two record different texts.
    const Case cases[] = {
        {S_OK, "ignored", VI_SUCCESS, 7, "earlier"},
        {S_FALSE, "odd success", S(0x80000000U), S(0x80000000U), "odd success"},
        {E_NOINTERFACE, nullptr, S(0x80000000U), S(0x80000000U),
         "HalqDsa: The object does not support the requested interface."},
        {E_NOTIMPL, nullptr, S(0x80000000U), S(0x80000000U), "HalqDsa: Not implemented."},
        {0x00047065, "no id query", 0x3FFA0065, 0x3FFA0065, "no id query"},
        {0x00047065, nullptr, 0x3FFA0065, 7, "earlier"},
        {H(0x80044001U), "link down", S(0xBFFA51A7U), S(0xBFFA51A7U), "link down"},
        {H(0x80044003U), nullptr, S(0xBFFA51B5U), S(0xBFFA51B5U), "HalqDsa: Timeout exceeded."},
        // The codes a class status shares are told by their own text, not the status's.
        {H(0x80043001U), "", S(0xBFFA2001U), S(0xBFFA2001U), "HalqDsa: The alarm time is invalid."},
        {H(0x80043003U), nullptr, S(0xBFFA2003U), S(0xBFFA2003U), "HalqDsa: Out of event resources."},
        {H(0x80042001U), nullptr, S(0xBFFA2001U), S(0xBFFA2001U), "HalqDsa: Specified channel is not enabled."},
    };
    // The cases share one session and one thread, so both are reset at the top of each round.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Takes away whatever an earlier test or call left on this thread; a stale description
        // would otherwise be recorded for a case that expects none.
        SetErrorInfo(0, nullptr);
        // The seed makes "nothing recorded" visible: had the session been cleared instead, an
        // untouched error could not be told from one the mapping had cleared.
        IviSession_SetError(vi, 7, "earlier");
        // Null skips the call, so the thread has no error information at all; "" still makes it,
        // with an empty description. Both have to end in the supplied text for a failure.
        if (c.left != nullptr)
            ivictest::LeaveError(c.left);
        // Comes after both preparations and before the reads: the mapping is what moves the
        // description from the thread into the session.
        EXPECT_EQ(MapHResultToStatus(vi, c.hresult), c.status);
        // Code and text are taken in one read, ahead of the next round's seed.
        const auto recorded = TakeError(vi);
        EXPECT_EQ(recorded.code, c.recordedCode);
        EXPECT_EQ(recorded.text, c.recordedText);
        // Stays null when the thread has nothing to give, which the release below relies on.
        IErrorInfo* info = nullptr;
        // Both sides are truth values. GetErrorInfo answers S_OK if an error object is waiting and
        // S_FALSE if not, so the left side is expected to be true in the first case alone, where
        // S_OK met the description "ignored". It also removes the object from the thread, so the
        // check comes after the mapping.
        EXPECT_EQ(GetErrorInfo(0, &info) == S_OK, c.hresult == S_OK && c.left != nullptr)
            << "a mapped failure takes the information off the thread; 0 leaves it";
        // GetErrorInfo passes its reference to the caller, so the object left by the first case
        // has to be released here.
        if (info != nullptr)
            info->Release();
    }
    // The fallback status has a text although it has no row in kRows, so a caller who looks up an
    // unmapped failure still gets a message.
    EXPECT_EQ(LookupStatusMessage(S(0x80000000U)), "Unspecified error.");
    // An unknown status gives an empty text, not the fallback's; the catalogue test depends on
    // that difference to find a status without a message.
    EXPECT_EQ(LookupStatusMessage(12345), "");
    // Reached even after a failed EXPECT, since those let the test go on; the ASSERT on the
    // session's creation is the one check that leaves early, when there is nothing to dispose of.
    IviSession_Dispose(vi);
}

} // namespace
