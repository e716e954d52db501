// A data-port connect that fails, as a user's program meets it through the library: the failure
// names where the connect went and the system's reason (a port that refuses, a process out of
// descriptors), and nothing of it stays behind.

#include <gtest/gtest.h>

#include <string>

#include "LibrarySession.h"
#include "testsupport/DescriptorsRunOut.h"

namespace {

using halqtest::DescriptorsRunOut;
using halqtest::LastError;
using halqtest::OpenDescriptors;
using halqtest::SimFixture;

class ConnectFailures : public halqtest::LibrarySessionTest {
protected:
    ConnectFailures() : LibrarySessionTest(SimFixture::Layout::OneDigitizer) {}
    ViStatus Initiate()
    {
        ViStatus status = HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, 1);
        return status < 0 ? status : HalqDsa_InitiateMeasurement(vi);
    }
};

// A card's data port that refuses, or answers with another banner than a data port's: the
// Initiate's failure says what went wrong and where: the port that refused its connect, the module
// whose port answered wrongly (as a data connection lost later names it).
struct DataPortFailure {
    const char* name;
    void (*fail)(SimFixture& sim);
    const char* before; // the text before the port or module
    bool namesPort;
    const char* after;
};
const DataPortFailure kDataPortFailures[] = {
    {"Refused", [](SimFixture& sim) { sim->dataPort(0, "slot1_1").stop(); },
     "A network error has occurred: unable to connect to device at ", true, ": Connection refused."},
    {"AnotherServicesBanner",
     [](SimFixture& sim) {
         sim->addDataPortFault(0, "slot1_1",
                               {.kind = halqsim::DataPortFaultKind::WrongBanner, .count = 1, .banner = "HTTP/1.1 400\r\n"});
     },
     "A network error has occurred: connection failed to validate from ", false, "."},
};

class FailedDataPort : public ConnectFailures, public testing::WithParamInterface<DataPortFailure> {};

TEST_P(FailedDataPort, IsNamedWithTheReason)
{
    const DataPortFailure& row = GetParam();
    const std::string port = sim.host().substr(0, sim.host().find(':')) + ":" +
                             std::to_string(sim->dataPortNumber(0, "slot1_1"));
    row.fail(sim);
    EXPECT_EQ(Initiate(), HALQDSA_ERROR_NET_ERROR);
    EXPECT_EQ(Error(), std::string("HalqDsa: ") + row.before + (row.namesPort ? port : sim.host()) + row.after);
}

INSTANTIATE_TEST_SUITE_P(DataPorts, FailedDataPort, testing::ValuesIn(kDataPortFailures),
                         [](const testing::TestParamInfo<DataPortFailure>& info) { return info.param.name; });

// With the open-files limit reached, the open of another session and the Initiate that connects
// the data port fail naming the module and the system's reason; nothing they opened stays open,
// the session already open goes on, and once descriptors are free again both succeed.
TEST_F(ConnectFailures, OutOfDescriptorsTheFailureSaysSo)
{
    const std::string host = sim.host();
    const std::string resource = "TCPIP::" + host + "::INSTR";
    ViSession other = VI_NULL;
    {
        const DescriptorsRunOut full;
        const int open = OpenDescriptors();
        EXPECT_LT(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE,
                                          const_cast<ViChar*>("Cache=false"), &other),
                  0);
        const std::string opening = LastError(VI_NULL).text;
        EXPECT_NE(opening.find(host), std::string::npos) << opening;
        EXPECT_NE(opening.find("Too many open files"), std::string::npos) << opening;
        EXPECT_EQ(Initiate(), HALQDSA_ERROR_NET_ERROR);
        const std::string initiating = Error();
        EXPECT_NE(initiating.find(host.substr(0, host.find(':')) + ":"), std::string::npos) << initiating;
        EXPECT_NE(initiating.find("Too many open files"), std::string::npos) << initiating;
        EXPECT_EQ(OpenDescriptors(), open);
        ViInt64 records = 0;
        EXPECT_EQ(HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, &records),
                  VI_SUCCESS)
            << Error();
    }
    EXPECT_EQ(Initiate(), VI_SUCCESS) << Error();
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE,
                                      const_cast<ViChar*>("Cache=false"), &other),
              VI_SUCCESS)
        << LastError(VI_NULL).text;
    EXPECT_EQ(HalqDsa_close(other), VI_SUCCESS);
}

} // namespace
