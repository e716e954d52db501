// A Simulate=true session through the library's exports: it opens, answers and closes without a
// module and without any network call (no lookup, no socket, no connect: counted by the program's
// own definitions of those calls, which refuse anything off loopback), on the resource an IVI
// user writes for a module they do not have. Afterwards a session on the simulator opens as usual.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "HalqDsa.h"
#include "LibrarySession.h"
#include "testsupport/NetworkCallCounter.h"
#include "testsupport/SimFixture.h"

namespace {

using halqtest::CountedNetworkCalls;
using halqtest::LastError;

// A failed read is recorded but does not stop the test: the zeroed buffer is then returned, so the
// caller goes on to compare whatever the call left there. The status must equal VI_SUCCESS
// exactly, so a positive warning status fails as well as a negative error.
std::string Text(ViSession vi, ViConstString selector, ViAttr id)
{
    ViChar text[256] = {};
    EXPECT_EQ(HalqDsa_GetAttributeViString(vi, selector, id, sizeof text, text), VI_SUCCESS) << LastError(vi).text;
    return text;
}

// One row of the opening table. Rows are filled by position, so a new field belongs at the end
// with a default, as the last three have; placed earlier, it would shift the values of existing
// rows.
struct Opening {
    const char* resource;
    const char* options;
    const char* model;       // the instrument model the session reports
    const char* firstChannel;
    // One card gives 4 + 1 = 5 and two cards give 2 * 4 + 1 = 9, since ALL is counted once for the
    // session and not once per card.
    ViInt32 channels;        // four inputs per simulated card and the group ALL
    ViBoolean idQuery = VI_FALSE;
    ViBoolean reset = VI_FALSE;
    ViBoolean queryStatus = VI_FALSE; // what QueryInstrStatus reads back
};

ViBoolean QueryInstrumentStatus(ViSession vi)
{
    // Starts at 7, which is neither VI_TRUE (1) nor VI_FALSE (0), so a call that reports success
    // without writing the flag cannot match either expected value.
    ViBoolean flag = 7;
    EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, "", HALQDSA_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, &flag),
              VI_SUCCESS)
        << LastError(vi).text;
    return flag;
}

// Cards come either from the slot list in the resource or from DriverSetup, and the channel prefix
// follows the source: slot1_1 gives 101!CH1, while slots=1 gives 1!CH1. The value of slots is a
// card number and not a count: slots=3 yields one card, with 3!CH1 as its first channel and 5
// channels in all.
const Opening kOpenings[] = {
    {"TCPIP::192.0.2.1::slot1_1::INSTR", "Simulate=true", "KMR-7710", "101!CH1", 5},
    {"TCPIP::192.0.2.1::slot1_1,slot2_1::INSTR", "Simulate=true", "KMR-7710", "101!CH1", 9},
    {"TCPIP::192.0.2.1::INSTR", "Simulate=true, DriverSetup=slots=1", "KMR-7710", "1!CH1", 5},
    {"TCPIP::192.0.2.1::INSTR", "Simulate=true, DriverSetup=Model=KMR-7720, slots=3", "KMR-7720", "3!CH1", 5},
    // An ID query and a reset at Initialize are nothing to a simulated module.
    {"TCPIP::192.0.2.1::slot1_1::INSTR", "Simulate=true", "KMR-7710", "101!CH1", 5, VI_TRUE, VI_TRUE},
    // The option IVI programs pass routinely: there is no status register to clear.
    {"TCPIP::192.0.2.1::slot1_1::INSTR", "Simulate=true, QueryInstrStatus=true", "KMR-7710", "101!CH1", 5, VI_TRUE,
     VI_FALSE, VI_TRUE},
};

TEST(SimulatedLibrarySession, OpensAnswersAndClosesWithoutTheNetwork)
{
    for (const Opening& row : kOpenings) {
        SCOPED_TRACE(testing::Message() << row.resource << " / " << row.options);
        // The counters run on across rows, so each row is judged by the difference from this
        // snapshot. It has to be taken before the open, or calls made while opening would be
        // missed.
        const halqtest::NetworkCalls before = CountedNetworkCalls();

        ViSession vi = VI_NULL;
        // ASSERT and not EXPECT, because everything below needs a valid session; the checks after
        // it are EXPECTs, so one wrong answer does not hide the others or skip the close.
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(row.resource), row.idQuery, row.reset, row.options, &vi),
                  VI_SUCCESS)
            << LastError(VI_NULL).text;

        EXPECT_EQ(Text(vi, "", HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL), row.model);
        EXPECT_EQ(QueryInstrumentStatus(vi), row.queryStatus);
        EXPECT_EQ(Text(vi, "", HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MANUFACTURER), "PYX Instruments Corporation");
        EXPECT_EQ(Text(vi, "", HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION), "Sim1.13.22.0");

        ViInt32 count = -1;
        EXPECT_EQ(HalqDsa_GetAttributeViInt32(vi, "", HALQDSA_ATTR_DIGITIZER_CHANNELS_COUNT, &count), VI_SUCCESS)
            << LastError(vi).text;
        EXPECT_EQ(count, row.channels);
        ViChar name[64] = {};
        // Channel names are indexed from 1, so index 1 is the first channel.
        EXPECT_EQ(HalqDsa_GetChannelName(vi, 1, sizeof name, name), VI_SUCCESS) << LastError(vi).text;
        EXPECT_STREQ(name, row.firstChannel);

        // The simulated properties answer from the store: its default first, then what was put.
        ViBoolean flag = VI_FALSE;
        EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, row.firstChannel, HALQDSA_ATTR_CHANNEL_STRAIN_AC_CALIBRATION_ENABLED,
                                                &flag),
                  VI_SUCCESS)
            << LastError(vi).text;
        EXPECT_EQ(flag, VI_TRUE);
        // Writes the opposite of the default just read. The flag still holds VI_TRUE at that
        // point, so reading VI_FALSE afterwards shows that the write was stored and that the
        // second read filled the variable.
        EXPECT_EQ(HalqDsa_SetAttributeViBoolean(vi, row.firstChannel, HALQDSA_ATTR_CHANNEL_STRAIN_AC_CALIBRATION_ENABLED,
                                                VI_FALSE),
                  VI_SUCCESS)
            << LastError(vi).text;
        EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, row.firstChannel, HALQDSA_ATTR_CHANNEL_STRAIN_AC_CALIBRATION_ENABLED,
                                                &flag),
                  VI_SUCCESS);
        EXPECT_EQ(flag, VI_FALSE);
        ViInt64 limit = -1;
        // The value needs more than 32 bits: cut to its low 32 bits, 123456789012 would come back
        // as 3197704724, so the round trip also shows that the full ViInt64 width is kept.
        EXPECT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_MEMORY_LIMIT_EX, 123456789012LL),
                  VI_SUCCESS)
            << LastError(vi).text;
        EXPECT_EQ(HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_MEMORY_LIMIT_EX, &limit), VI_SUCCESS);
        EXPECT_EQ(limit, 123456789012LL);
        // Starts at -1 because the expected answer is 0.0; a zero start could not tell an answer
        // from an untouched variable.
        ViReal64 delay = -1;
        EXPECT_EQ(HalqDsa_GetAttributeViReal64(vi, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_GROUP_DELAY, &delay),
                  VI_SUCCESS)
            << LastError(vi).text;
        EXPECT_EQ(delay, 0.0);
        // Set back to VI_FALSE so that the VI_TRUE expected next can only come from this read.
        flag = VI_FALSE;
        EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, "", HALQDSA_ATTR_LXI_SYNC_TIME_IS_MASTER, &flag), VI_SUCCESS)
            << LastError(vi).text;
        EXPECT_EQ(flag, VI_TRUE);

        // Both the acquisition and the measurement go through start, wait and abort in that order.
        // Each abort follows a wait that should already have succeeded, so it must be accepted
        // with the run finished.
        EXPECT_EQ(HalqDsa_InitiateAcquisition(vi), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_WaitForAcquisitionComplete(vi, 1000), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_Abort(vi), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_WaitForMeasurementComplete(vi, -1), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;

        // The utility members have no module to act on: each succeeds as a simulated module would.
        EXPECT_EQ(HalqDsa_reset(vi), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(HalqDsa_ResetWithDefaults(vi), VI_SUCCESS) << LastError(vi).text;
        // Read after both resets, to show that they leave the session simulating and do not turn
        // it towards a module.
        ViBoolean simulating = VI_FALSE;
        EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, "", HALQDSA_ATTR_DRIVER_OPERATION_SIMULATE, &simulating), VI_SUCCESS);
        EXPECT_EQ(simulating, VI_TRUE);
        ViInt16 testResult = -1;
        // The self test and the error query take no buffer size, so the caller must supply enough
        // room; 256 characters is the IVI convention for these messages.
        ViChar testMessage[256] = {};
        EXPECT_EQ(HalqDsa_self_test(vi, &testResult, testMessage), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(testResult, 0);
        ViInt32 errorCode = -1;
        ViChar errorMessage[256] = {};
        EXPECT_EQ(HalqDsa_error_query(vi, &errorCode, errorMessage), VI_SUCCESS) << LastError(vi).text;
        EXPECT_EQ(errorCode, 0) << errorMessage;
        EXPECT_EQ(HalqDsa_InvalidateAllAttributes(vi), VI_SUCCESS) << LastError(vi).text;
        // The variable still holds 123456789012 from the earlier read, so the 0 expected below has
        // to be written by this call.
        EXPECT_EQ(HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_MEMORY_LIMIT_EX, &limit), VI_SUCCESS);
        EXPECT_EQ(limit, 0) << "an invalidated simulated property answers its default again";
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS) << LastError(vi).text;

        // Taken after the close, so that calls made while shutting the session down count too.
        const halqtest::NetworkCalls after = CountedNetworkCalls();
        EXPECT_EQ(after.lookups - before.lookups, 0);
        EXPECT_EQ(after.sockets - before.sockets, 0);
        EXPECT_EQ(after.connects - before.connects, 0);
    }

    // The same process then opens a session on modules: nothing of the simulation stays behind.
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::OneDigitizer);
    const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
    // Each pair holds an option string and the status query flag it should read back: off when the
    // option is left out, on when it is given.
    const std::pair<const char*, ViBoolean> moduleOpenings[] = {{"Cache=false", VI_FALSE},
                                                                {"Cache=false, QueryInstrStatus=true", VI_TRUE}};
    for (const auto& [options, queryStatus] : moduleOpenings) {
        SCOPED_TRACE(options);
        ViSession vi = VI_NULL;
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, options, &vi),
                  VI_SUCCESS)
            << LastError(VI_NULL).text;
        EXPECT_EQ(Text(vi, "", HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL), "KMR-7710");
        EXPECT_NE(Text(vi, "", HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION).rfind("Sim", 0), 0u);
        EXPECT_EQ(QueryInstrumentStatus(vi), queryStatus);
        ViInt32 count = -1;
        EXPECT_EQ(HalqDsa_GetAttributeViInt32(vi, "", HALQDSA_ATTR_DIGITIZER_CHANNELS_COUNT, &count), VI_SUCCESS);
        EXPECT_GT(count, 0);
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS) << LastError(vi).text;
    }
}

// The failures that once came without a text: each has its description and its code's message.
TEST(SimulatedLibrarySession, EveryFailureHasItsDescriptionAndAMessage)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>("TCPIP::192.0.2.1::slot1_1::INSTR"), VI_FALSE, VI_FALSE,
                                      "Simulate=true", &vi),
              VI_SUCCESS)
        << LastError(VI_NULL).text;
    // These locals are captured by reference in the rows below, so they must stay in scope until
    // the loop has run. The buffers are real even for the size -1 rows, which leaves the size as
    // the bad argument.
    ViReal64 reals[4] = {};
    ViInt16 words[4] = {};
    ViInt64 count = 0, first = 0;
    ViReal64 a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    ViInt32 handle = 0;
    struct Row {
        const char* call;
        std::function<ViStatus()> run;
        ViStatus status;
        const char* description;
    };
    // All six rows return this one code, whether the method is not implemented or a size is wrong,
    // so only the description tells the two kinds apart.
    const ViStatus unmapped = static_cast<ViStatus>(0x80000000U);
    const Row rows[] = {
        {"QueryMinWaveformMemory", [&] { return HalqDsa_QueryMinWaveformMemory(vi, 16, 1, 0, 1024, &count); },
         unmapped, "HalqDsa: Not implemented."},
        {"ConfigureSampleClock", [&] { return HalqDsa_ConfigureSampleClock(vi, 0, 25600.0, 1.0); }, unmapped,
         "HalqDsa: Not implemented."},
        {"FetchWaveformInt16",
         [&] { return HalqDsa_FetchWaveformInt16(vi, "101!CH1", 4, words, &count, &first, &a, &b, &c, &d, &e, &f); },
         unmapped, "HalqDsa: Not implemented."},
        {"SetFilterCoefficients, size -1", [&] { return HalqDsa_SetFilterCoefficients(vi, "101!CH1", -1, reals); },
         unmapped, "HalqDsa: The parameter is incorrect."},
        {"WriteTEDS, size -1", [&] { return HalqDsa_WriteTEDS(vi, "101!CH1", -1, words); }, unmapped,
         "HalqDsa: The parameter is incorrect."},
        {"DacArbitraryWaveformCreate, size -1", [&] { return HalqDsa_DacArbitraryWaveformCreate(vi, -1, reals, &handle); },
         unmapped, "HalqDsa: The parameter is incorrect."},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].call);
        // Needed because neighbouring rows expect the same code and text: without clearing, a row
        // that failed to record its error could pass on the one left by the row before.
        HalqDsa_ClearError(vi);
        EXPECT_EQ(rows[i].run(), rows[i].status);
        const halqtest::LibraryError error = LastError(vi);
        EXPECT_EQ(error.code, rows[i].status);
        EXPECT_EQ(error.text, rows[i].description);
        // This text is looked up from the code alone, so it is the same for each row, unlike the
        // description, which belongs to the failed call. The call takes no buffer size, hence the
        // 256 characters.
        ViChar message[256] = {};
        EXPECT_EQ(HalqDsa_error_message(vi, rows[i].status, message), VI_SUCCESS);
        EXPECT_STREQ(message, "Unspecified error.");
    }
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
}

// The message is searched for within the error text and need not be the whole of it, so a prefix
// added by the library does not matter.
struct Refusal {
    const char* resource;
    const char* options;
    ViStatus status;
    const char* message;
};

// Each row has one reason to be refused. The first resource opens in the table above once
// DriverSetup=slots=1 is added, so the absent card number is the cause; the second names its slot,
// which leaves the DDSControl conflict.
const Refusal kRefusals[] = {
    {"TCPIP::192.0.2.1::INSTR", "Simulate=true", static_cast<ViStatus>(0xBFFA4424U),
     "Must specify slot number(s) when simulating."},
    // Refused before any DDS participant exists, so nothing is announced or sent.
    {"TCPIP::192.0.2.1::slot1_1::INSTR", "Simulate=true, DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1",
     static_cast<ViStatus>(0xBFFA519BU), "The value of DDSControl (True) conflicts with the value of Simulate (True)."},
};

TEST(SimulatedLibrarySession, RefusedOpeningsAttemptNothing)
{
    for (const Refusal& row : kRefusals) {
        SCOPED_TRACE(testing::Message() << row.resource << " / " << row.options);
        const halqtest::NetworkCalls before = CountedNetworkCalls();
        ViSession vi = VI_NULL;
        // ID query and reset are both requested, so that any module traffic they might cause
        // before the refusal would show in the counters.
        const ViStatus status =
            HalqDsa_InitWithOptions(const_cast<ViChar*>(row.resource), VI_TRUE, VI_TRUE, row.options, &vi);
        EXPECT_EQ(status, row.status);
        // A refused open must leave no handle, so there is nothing to close, and the error is read
        // through VI_NULL.
        EXPECT_EQ(vi, VI_NULL);
        const halqtest::LibraryError error = LastError(VI_NULL);
        EXPECT_EQ(error.code, status);
        EXPECT_NE(error.text.find(row.message), std::string::npos) << error.text;
        EXPECT_EQ(CountedNetworkCalls().total(), before.total());
    }
}

} // namespace
