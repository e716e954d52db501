/*
 * Pins the binary contract of the IVI interfaces: the widths of the types in their signatures, the
 * number of members each interface adds, its identifier and the inheritance between the main ones.
 * The widths are settled at compile time by the static assertions. The rest is driven by kRows,
 * where each row pairs the constants an interface declares about itself with values written out by
 * hand, and the test walks the rows comparing the two sides. A change to an interface therefore
 * has to be made in both places before the test passes again.
 */
#include <set>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "platform/OleAuto.h"
#include "platform/ivi/IviInterfaces.h"
#include "platform/ivi/ViTypes.h"

// The widths the designed-for platform gives its COM and VISA types; a signature built from these
// typedefs never depends on the compiler's long.
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);
// VARIANT_TRUE has all 16 bits set, so a plain 1 does not compare equal to it; code that fills a
// VARIANT_BOOL has to use the constant and not a converted C++ bool.
static_assert(sizeof(VARIANT_BOOL) == 2 && VARIANT_TRUE == -1);
static_assert(sizeof(ViBoolean) == 2 && sizeof(ViInt32) == 4 && sizeof(ViStatus) == 4 && sizeof(ViSession) == 4);
// An enum's size follows its underlying type, and these enums take part in the interface
// signatures, so a narrower underlying type would change the layout callers rely on.
static_assert(sizeof(IviLxiSyncArmSourceDetectionEnum) == 4);

namespace {

// One interface under test. iid and ownMembers come from the interface's own declaration, while
// the two expected fields are typed in separately, so an error on either side shows as a mismatch.
struct Row {
    const char* name;
    IID iid;
    // Counts only the members an interface adds, not inherited ones: IIviScope is expected to have
    // 5 although it derives from IIviDriver, which alone has 6.
    int ownMembers;
    int expectedMembers; // as the interface lists of the driver object and its classes count them
    const char* expectedIid; // the published identifier
};

// Builds a Row from the interface name, which is turned into a string for failure messages and
// also used to reach the static constants kIid and kOwnMembers. An interface that lacks either
// constant fails to compile here.
#define HALQ_ROW(Interface, members, iid) {#Interface, Interface::kIid, Interface::kOwnMembers, members, iid}

// Each row gives the interface, the members it adds and its identifier in the form GuidToString
// prints: braces, dashes and upper-case hexadecimal digits. The comparison is between strings, so
// a lower-case digit or a missing brace fails even when the identifier is right. A new interface
// needs a row here and a higher total in the test below.
const Row kRows[] = {
    HALQ_ROW(IIviDriver, 6, "{47ED5184-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDriverOperation, 20, "{47ED5188-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviComponentIdentity, 3, "{47ED5185-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDriverIdentity, 8, "{47ED5186-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDriverUtility, 7, "{47ED5189-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSync, 5, "{47ED5346-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncArm, 6, "{47ED5347-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncArmSources, 9, "{47ED534B-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncArmAlarms, 7, "{47ED5349-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncEventLog, 5, "{47ED534D-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncEvents, 9, "{47ED534E-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncTime, 3, "{47ED534F-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncTrigger, 6, "{47ED5350-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncTriggerSources, 6, "{47ED5354-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncTriggerAlarms, 7, "{47ED5352-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncArmAlarm, 11, "{47ED5348-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncArmSource, 9, "{47ED534A-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncTriggerAlarm, 11, "{47ED5351-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncTriggerSource, 9, "{47ED5353-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviLxiSyncEvent, 9, "{47ED534C-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizer, 8, "{47ED540E-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerAcquisition, 21, "{47ED540F-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTrigger, 15, "{47ED5423-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerChannels, 3, "{47ED541D-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerCalibration, 1, "{47ED5419-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTemperature, 3, "{47ED5422-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerReferenceOscillator, 7, "{47ED5420-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerSampleClock, 9, "{47ED5421-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArm, 11, "{47ED5410-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerMultiArm, 5, "{47ED541E-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerMultiTrigger, 5, "{47ED541F-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerSources, 3, "{47ED5428-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmSources, 3, "{47ED5415-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerAcquisitionStatus, 4, "{47ED542E-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerChannel, 22, "{47ED541A-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerChannelFilter, 7, "{47ED541B-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerChannelMeasurement, 8, "{47ED541C-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerChannelDownconversion, 7, "{47ED542C-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerChannelMultiRecordMeasurement, 4, "{47ED542D-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerEdge, 3, "{47ED5424-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerGlitch, 7, "{47ED5425-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerRunt, 7, "{47ED5426-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerTV, 9, "{47ED5429-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerWidth, 9, "{47ED542A-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerWindow, 7, "{47ED542B-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerTriggerSource, 14, "{47ED5427-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmEdge, 3, "{47ED5411-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmGlitch, 7, "{47ED5412-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmRunt, 7, "{47ED5413-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmTV, 9, "{47ED5416-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmWidth, 9, "{47ED5417-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmWindow, 7, "{47ED5418-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviDigitizerArmSource, 14, "{47ED5414-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScope, 5, "{47ED524C-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeAcquisition, 18, "{47ED524D-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeMeasurements, 8, "{47ED5251-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeChannels, 3, "{47ED524E-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeReferenceLevel, 7, "{47ED5250-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTrigger, 21, "{47ED5253-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTriggerAcLine, 2, "{47ED5254-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTriggerEdge, 3, "{47ED5255-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTriggerGlitch, 7, "{47ED5256-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTriggerRunt, 7, "{47ED5257-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTriggerTv, 9, "{47ED5258-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeTriggerWidth, 9, "{47ED5259-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeMeasurement, 6, "{47ED5252-A398-11D4-BA58-000064657374}"),
    HALQ_ROW(IIviScopeChannel, 17, "{47ED524F-A398-11D4-BA58-000064657374}"),
};

// Makes one pass over the table, using non-fatal checks so that a single run reports every row
// that is wrong.
TEST(IviInterfaces, MemberCountsAndIdentifiers)
{
    // Collects the identifiers already met. Two interfaces with the same identifier could not be
    // told apart by QueryInterface, and a row pasted without changing its identifier is an easy
    // slip.
    std::set<std::string> seen;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.ownMembers, row.expectedMembers);
        const std::string text = platform::GuidToString(row.iid);
        EXPECT_EQ(text, row.expectedIid);
        // insert reports false in second when the text was already present; the trace above names
        // the later of the two rows.
        EXPECT_TRUE(seen.insert(text).second) << "identifier used twice: " << text;
    }
    // Since the set drops repeats, this total falls short both when a row is missing and when an
    // identifier appears twice.
    EXPECT_EQ(seen.size(), 67u); // every class interface is in the table above

    // The root interfaces begin with the members of the interface they extend.
    EXPECT_TRUE((std::is_base_of_v<IIviDriver, IIviDigitizer>));
    // The inner parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma between the template arguments.
    EXPECT_TRUE((std::is_base_of_v<IIviDriver, IIviScope>));
    EXPECT_TRUE((std::is_base_of_v<IIviComponentIdentity, IIviDriverIdentity>));
}

} // namespace
