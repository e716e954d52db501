/*
 * Runs Initialize and Close of a session against a simulated instrument on the loopback interface,
 * from the option string through discovery to the model registration. The hooks of TestSession
 * count registrations and shutdowns and can be told to fail, which shows how far a call got and
 * what it undid. Several tests initialize one session repeatedly, so a failed call has to leave it
 * ready for the next, and a successful one has to be closed first. The other tests cover the
 * splitting of resource strings, the checks on the DDS data path and the choice of the platform
 * address.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/StreamManager.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/SimFixture.h"
#include "transport/HTTPClientManager.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::TempFile;
using halqtest::TestSession;

namespace {

using halqtest::closedLoopbackPort;

class SessionTest : public ::testing::Test {
protected:
    // Adds the log file as a DriverSetup entry. Without one in the options it starts it, so
    // "Cache=false" becomes "Cache=false, DriverSetup=LogFile=<path>"; otherwise LogFile is
    // appended to the existing list. DriverSetup therefore has to be the last option in the text
    // passed in.
    std::string withLog(const std::string& options = "")
    {
        if (options.find("DriverSetup=") != std::string::npos)
            return options + ", LogFile=" + log.path();
        return options + (options.empty() ? "" : ", ") + "DriverSetup=LogFile=" + log.path();
    }

    // Declared before session so that it is destroyed after it, and the simulated host is still
    // there when the session goes away.
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    TestSession session;
    TempFile log{"session"};
};

TEST_F(SessionTest, InitializeConnectsAndCloseDisconnects)
{
    // Queued before the call to show that Initialize discards errors left from earlier; popError
    // below then yields 0.
    session.errorStore.queueError(E_HALQDSA_FIFO_OVERFLOW);
    EXPECT_EQ(session.Initialize("TCPIP::" + sim.host() + "::INSTR", true, true, withLog("Cache=false")), 0);

    bool initialized = false;
    EXPECT_EQ(session.get_Initialized(initialized), 0);
    EXPECT_TRUE(initialized);
    EXPECT_EQ(session.messageRegistrations, 1);
    EXPECT_EQ(session.registrations, std::vector<bool>{true});
    EXPECT_EQ(session.options.resourceName, "TCPIP::" + sim.host() + "::INSTR");
    EXPECT_TRUE(session.options.idQuery);
    EXPECT_FALSE(session.options.cache);
    // With DDSControl not requested, the session chooses the HTTP manager.
    ASSERT_NE(dynamic_cast<HTTPClientManager*>(session.clientManager.get()), nullptr);
    EXPECT_EQ(session.clientManager->cards, (TextList{sim.digitizerBase(), sim.multiFunctionBase()}));
    EXPECT_EQ(session.clientManager->getAddressGroup(session.allCardsGroup), session.clientManager->cards);
    // Starts at -1 so that the 0 checked below must have been written by popError.
    int32_t popped = -1;
    std::string text;
    session.errorStore.popError(popped, text);
    EXPECT_EQ(popped, 0) << "Initialize empties the error queues";

    EXPECT_EQ(session.Close(), 0);
    EXPECT_EQ(session.get_Initialized(initialized), 0);
    EXPECT_FALSE(initialized);
    EXPECT_EQ(session.shutdowns, 1);
    EXPECT_FALSE(session.functionLogger.isOpen());
    // Close empties the card list but keeps the manager object, so callers can't take a non-null
    // manager as a sign of a connection.
    EXPECT_TRUE(session.clientManager->cards.empty());

    // Read after Close, whose own trace line is expected too, so the log must stay open until that
    // line is written.
    const std::string written = log.read();
    EXPECT_NE(written.find("ImpHalqInherent::Initialize    resourceName = TCPIP::" + sim.host() +
                           "::INSTR, idQuery = true, reset = true, optionString = Cache=false, DriverSetup=LogFile="),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("ImpHalqInherent::get_Initialized"), std::string::npos);
    EXPECT_NE(written.find("ImpHalqInherent::Close"), std::string::npos);

    // The manager and its transport outlive Close; a DDSControl choice later does not replace it.
    ClientManager* manager = session.clientManager.get();
    EXPECT_EQ(session.Initialize(sim.host(), false, false, "DriverSetup=DDSControl=true"), 0);
    EXPECT_EQ(session.clientManager.get(), manager);
    EXPECT_EQ(session.Close(), 0);
}

// The refused call differs from the first in its reset flag and options, so anything applied
// before the check would show up below.
TEST_F(SessionTest, SecondInitializeIsRefusedAndChangesNothing)
{
    ASSERT_EQ(session.Initialize(sim.host(), false, false, withLog()), 0);
    const auto e = failure([&] { session.Initialize(sim.host(), false, true, "Cache=false"); });
    EXPECT_EQ(e.code, code(0x80047061U));
    EXPECT_EQ(e.message, "The driver is already initialized.");
    // The refused call asked for Cache=false; the value is still true, so its option string was
    // not taken over.
    EXPECT_TRUE(session.options.cache) << "options untouched";
    EXPECT_TRUE(session.functionLogger.isOpen()) << "log untouched";
    EXPECT_TRUE(session.isInitialized());
    EXPECT_EQ(session.registrations.size(), 1u);
    EXPECT_EQ(session.messageRegistrations, 1);
    // The refused call names no log of its own. Its error goes to the file opened by the first
    // Initialize, which is still open.
    EXPECT_NE(log.read().find("Error:  The driver is already initialized."), std::string::npos);
}

// The connection check comes before the shutdown hook, hence the count of 0 after the first
// refused Close.
TEST_F(SessionTest, CloseRefusedWhenNotInitializedAndIgnoresShutdownFailure)
{
    auto e = failure([&] { session.Close(); });
    EXPECT_EQ(e.code, code(0x8004701DU));
    EXPECT_EQ(e.message, "A connection to the instrument has not been established.");
    EXPECT_EQ(session.shutdowns, 0);

    ASSERT_EQ(session.Initialize(sim.host(), false, false), 0);
    // Makes the shutdown hook throw. Close swallows that and still ends the connection, as the
    // refusal of the next Close proves; otherwise the session could never be initialized again.
    session.shutdownThrows = true;
    EXPECT_EQ(session.Close(), 0);
    EXPECT_FALSE(session.isInitialized());
    e = failure([&] { session.Close(); });
    EXPECT_EQ(e.code, code(0x8004701DU));
}

// Each row breaks discovery, expects a failed Initialize, repairs the simulator and then connects
// with the same session. The second half shows that nothing of the failed attempt is left behind.
TEST_F(SessionTest, ConnectionFailuresLeaveTheSessionReadyForAnotherInitialize)
{
    // The protocol fallback of unreachable hosts probes a closed loopback port instead of the
    // modules' default port.
    const int closedProtocolPort = closedLoopbackPort();
    const std::string options = "DriverSetup=LNPPort=" + std::to_string(closedProtocolPort);
    struct Row {
        const char* cause;
        std::function<void()> arrange;
        // What the message adds to "No modules initialized.": the host and what it answered.
        std::string detail = {};
    };
    const std::string host = sim.host();
    // A host discovery did not reach is searched over the protocol, whose port refuses too.
    const std::string protocol =
        "; 127.0.0.1:" + std::to_string(closedProtocolPort) + " over LNP: connection refused.";
    // The host that answers but lists no module gets the plain message. With a 404 or a refused
    // connection the message names the host with its failure, followed by the result of the
    // protocol search.
    const std::vector<Row> rows = {
        {"no module listed",
         [&] {
             halqsim::Fault fault;
             fault.listing = true;
             fault.method = "GET";
             fault.action = halqsim::FaultAction::ReplaceValue;
             fault.value[0] = zure::Object("x");
             sim->addFault(0, fault);
         }},
        {"404 on discovery",
         [&] {
             halqsim::Fault fault;
             fault.listing = true;
             fault.status = 404;
             sim->addFault(0, fault);
         },
         " " + host + ": HTTP status 404" + protocol},
        {"refused connection", [&] { sim->stopHost(0); }, " " + host + ": connection refused" + protocol},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].cause << ")");
        rows[i].arrange();
        const auto e = failure([&] { session.Initialize(host, false, false, withLog(options)); });
        EXPECT_EQ(e.code, code(0x80044051U));
        EXPECT_EQ(e.message, "No modules initialized." + rows[i].detail);
        EXPECT_FALSE(session.isInitialized());
        // Models are registered only once cards have been found, so a failed discovery must not
        // reach the hook.
        EXPECT_TRUE(session.registrations.empty()) << "no model registration without cards";
        // The error line is written before the logs are closed.
        EXPECT_FALSE(session.functionLogger.isOpen());
        EXPECT_NE(log.read().find("Error:  No modules initialized."), std::string::npos);

        // Repairs whichever fault the row used. The host is started only if it was stopped, which
        // just the last row does.
        sim->clearFaults();
        if (!sim->hostRunning(0))
            sim->startHost(0);
        EXPECT_EQ(session.Initialize(host, false, false, withLog(options)), 0) << "the log is not left open";
        EXPECT_EQ(session.Close(), 0);
        // The successful Initialize above registered a model, which would break the next row's
        // check for an empty list.
        session.registrations.clear();
    }
}

// Options are checked before a client manager is created. No request reaches the simulator, the
// manager is still null and the log is closed again, so a refused option string costs nothing on
// the instrument's side.
TEST_F(SessionTest, ConflictingOptionsAreRefusedBeforeAnyConnection)
{
    struct Row {
        const char* options;
        int32_t code;
        const char* message;
    };
    // Where several conflicts apply, the order of the checks decides the message:
    // PreferPCIeConnection is reported before Simulate, and Simulate before the missing
    // DDSControl. PreferDDSConnection=true is reported under the name DDSControl, so it switches
    // that on. Domain 233 is too high for the default RTPS ports: 7400 + 250 * 233 = 65650, above
    // 65535.
    const std::vector<Row> rows = {
        {"Simulate=true, DriverSetup=DDSControl=true, PreferPCIeConnection=true", code(0x80044017U),
         "The value of DDSControl (True) conflicts with the value of PreferPCIeConnection (True)."},
        {"Simulate=true, DriverSetup=DDSControl=true", code(0x80044017U),
         "The value of DDSControl (True) conflicts with the value of Simulate (True)."},
        {"Simulate=true, DriverSetup=DDSData=true, PreferPCIeConnection=true", code(0x80044017U),
         "The value of DDSData (True) conflicts with the value of PreferPCIeConnection (True)."},
        {"Simulate=true, DriverSetup=PreferDDSConnection=true", code(0x80044017U),
         "The value of DDSControl (True) conflicts with the value of Simulate (True)."},
        {"Simulate=true, DriverSetup=DDSData=true", code(0x80044017U),
         "The value of DDSData (True) conflicts with the value of Simulate (True)."},
        {"DriverSetup=DDSData=true", code(0x80044017U),
         "The value of DDSData (True) conflicts with the value of DDSControl (False)."},
        {"DriverSetup=DDSControl=true, DDSDomainID=233", code(0x80044000U),
         "An internal error has occurred: DDS failed to initialize."},
        {"DriverSetup=Unknown=1", code(0x8004704BU), "The unknown name in the option string is unknown."},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].options);
        // Drops the requests recorded so far, so the check for none below concerns this row only.
        sim->clearRequests();
        const auto e = failure([&] { session.Initialize(sim.host(), false, false, withLog(rows[i].options)); });
        EXPECT_EQ(e.code, rows[i].code);
        EXPECT_EQ(e.message, rows[i].message);
        EXPECT_TRUE(sim->requests().empty());
        EXPECT_EQ(session.clientManager, nullptr);
        EXPECT_FALSE(session.functionLogger.isOpen());
    }
    // After all the refusals the same session can still connect.
    EXPECT_EQ(session.Initialize(sim.host(), false, false, withLog()), 0);
}

// Two failures around the model registration with opposite outcomes: a queued thread error is
// reported but leaves the session connected, while an exception from the hook takes the connection
// back.
TEST_F(SessionTest, FailuresOfTheRootHooks)
{
    // A thread error queued meanwhile fails an Initialize that has connected.
    session.queueThreadErrorOnRegistration = true;
    auto e = failure([&] { session.Initialize(sim.host(), false, false); });
    EXPECT_EQ(e.code, code(0x80044011U));
    // Although Initialize threw, the session is connected. The caller has to Close it, since
    // another Initialize would be refused.
    EXPECT_TRUE(session.isInitialized());
    // Empties the store first, so the Close below starts without errors left from the failed call.
    session.errorStore.clear();
    EXPECT_EQ(session.Close(), 0);

    session.queueThreadErrorOnRegistration = false;
    // The hook's own code and message reach the caller unchanged and are written to the log before
    // it is closed.
    session.registrationFailure = InternalException(code(0x80044013U), "model refused");
    e = failure([&] { session.Initialize(sim.host(), false, false, withLog()); });
    EXPECT_EQ(e.code, code(0x80044013U));
    EXPECT_EQ(e.message, "model refused");
    EXPECT_FALSE(session.isInitialized());
    EXPECT_FALSE(session.functionLogger.isOpen());
    EXPECT_NE(log.read().find("Error:  model refused"), std::string::npos);
}

// The preference is set by each Initialize, also when the option is absent. A session that keeps
// its stream manager would otherwise carry the PCIe choice into the next connection.
TEST_F(SessionTest, StreamPreferenceFollowsEachInitialize)
{
    ASSERT_EQ(session.Initialize(sim.host(), false, false, "DriverSetup=PreferPCIeConnection=true"), 0);
    EXPECT_TRUE(session.streamManager->preferPcie);
    EXPECT_EQ(session.Close(), 0);
    ASSERT_EQ(session.Initialize(sim.host(), false, false), 0);
    EXPECT_FALSE(session.streamManager->preferPcie);
    EXPECT_EQ(session.Close(), 0);
}

// Pieces are separated by '|', and a leading TCPIP and trailing INSTR are removed in any letter
// case, along with surrounding spaces. Empty pieces stay as empty entries, so "a||b" gives three
// and "" gives one.
TEST(SplitResourceString, Entries)
{
    struct Row {
        std::string resource;
        TextList entries;
    };
    // A comma separates hosts in a plain list but not in "h :: 101,102", where it stays inside the
    // one entry. In "a|b,c|d" the first piece gives "a", the list "b,c" replaces it with "b" and
    // "c", and "d" is appended, which leaves three entries.
    const std::vector<Row> rows = {
        {"TCPIP::192.0.2.10::INSTR|TCPIP::192.0.2.11::inst0::INSTR", {"192.0.2.10", "192.0.2.11::inst0"}},
        {"192.0.2.10, 192.0.2.11", {"192.0.2.10", "192.0.2.11"}},
        {"", {""}},
        {"a||b", {"a", "", "b"}},
        {"tcpip::Host::instr", {"Host"}},
        {" TCPIP :: h :: 101,102 :: INSTR ", {"h::101,102"}},
        {"a,,b", {"a", "", "b"}},
        // A comma list replaces the entries gathered before it; later pieces append again.
        {"a|b,c", {"b", "c"}},
        {"a|b,c|d", {"b", "c", "d"}},
        {"a,b|c,d", {"c", "d"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": '" << rows[i].resource << "'");
        EXPECT_EQ(SplitResourceString(rows[i].resource), rows[i].entries);
    }
}

} // namespace

namespace {

// The refusal needs a model that reads data over DDS, a module that requires it and an enabled
// data reader. The test removes these conditions one at a time, with the simulator still reporting
// DDS as enabled.
TEST_F(SessionTest, DdsDataPathChecks)
{
    sim->setDdsEnabled(0, true);
    // Applies to the card slot2_1 alone, which answers 404 for its DDS stream switch; the other
    // card is not affected.
    halqsim::Fault noDdsStream;
    noDdsStream.card = "slot2_1";
    noDdsStream.path = "common/stream/enable_dds";
    noDdsStream.status = 404;
    sim->addFault(0, noDdsStream);

    // A model that reads data over DDS refuses a module that needs it when DriverSetup does not ask for it.
    session.supportsDdsData = true;
    auto e = failure([&] { session.Initialize(sim.host(), false, false); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message,
              "An internal error has occurred: DDS data required on device, but DriverSetup does not contain this option.");
    EXPECT_FALSE(session.isInitialized());

    // The model still supports DDS data here; switching off the data reader is enough to connect.
    ASSERT_EQ(session.Initialize(sim.host(), false, false, "DriverSetup=DataReaderEnabled=false"), 0);
    EXPECT_EQ(session.Close(), 0);
    session.supportsDdsData = false;
    // Now the data reader has its default setting again and the model no longer reads over DDS,
    // which also lifts the refusal.
    ASSERT_EQ(session.Initialize(sim.host(), false, false), 0);
    EXPECT_EQ(session.Close(), 0);

    // "dds/enabled" must be a boolean.
    halqsim::Fault notBoolean;
    notBoolean.path = "dds/enabled";
    notBoolean.action = halqsim::FaultAction::ReplaceValue;
    // The integer 1 is not accepted in place of true.
    notBoolean.value = zure::Object(1);
    sim->addFault(0, notBoolean);
    e = failure([&] { session.Initialize(sim.host(), false, false); });
    EXPECT_EQ(e.code, code(0x80044000U));
    // Looks for the fixed start of the message only, so the wording of the detail behind it may
    // change.
    EXPECT_NE(e.message.find("An internal error has occurred: "), std::string::npos) << e.message;
}

// The simulated chassis holds two modules, yet the platform group has a single address in both
// cases: the controller's "platform/" node if there is a controller, otherwise the chassis base
// ending in "/card/".
TEST(SessionPlatform, OnePlatformPerChassis)
{
    for (bool controller : {true, false}) {
        SCOPED_TRACE(controller ? "controller" : "no controller");
        // Simulator and session are created inside the loop, so the second pass can't find the
        // controller of the first.
        halqtest::SimFixture sim(controller ? halqtest::SimFixture::withControllers(
                                                  halqtest::SimFixture::Layout::DigitizerAndMultiFunction)
                                            : halqtest::SimFixture::configFor(
                                                  halqtest::SimFixture::Layout::DigitizerAndMultiFunction));
        TestSession session;
        ASSERT_EQ(session.Initialize(sim.host(), false, false), 0);
        const TextList platforms = session.clientManager->getAddressGroup(session.platformGroup);
        // Without a readable platform node the chassis base itself stands for the platform.
        const TextList expected{controller ? sim.controllerBase() + "platform/" : sim.host() + "/card/"};
        EXPECT_EQ(platforms, expected);
        EXPECT_EQ(session.Close(), 0);
    }
}

} // namespace
