// Where the channel object's wrappers meet their bodies, with tracing on: the records each call
// writes (its own and those of the entries it runs nested), the parameters they show, the writes
// that reach the module and the error a client finds.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COM/iface/Channel.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;

// The top-level <Method> elements of a trace file, each with the ones nested inside it.
std::vector<std::string> TopLevelRecords(const std::string& file)
{
    // A depth counter pairs the start and end tags: it rises on each "<Method " and falls on each
    // "</Method>", and text is copied out only when it returns to 0. For A holding B the depth
    // goes 1, 2, 1, 0, which gives one string with B inside it. Other elements are passed over.
    std::vector<std::string> records;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t at = file.find('<'); at != std::string::npos; at = file.find('<', at + 1)) {
        // The trailing space in the pattern keeps longer element names that begin with Method from
        // counting as a start tag.
        if (file.compare(at, 8, "<Method ") == 0) {
            // The test sees the depth before the increment, so start is set only by an outermost
            // element; a nested one leaves it alone.
            if (depth++ == 0)
                start = at;
        } else if (file.compare(at, 9, "</Method>") == 0 && --depth == 0) {
            // The 9 is the length of the closing tag, which stays part of the record. The
            // decrement runs only when the tag matched, because && stops at a failed comparison.
            records.push_back(file.substr(start, at + 9 - start));
        }
    }
    return records;
}

// "Interface::Name" of every <Method> element of a record, in file order.
std::vector<std::string> Methods(const std::string& record)
{
    // Matching start tags alone puts a calling entry ahead of the entries it runs, in the order
    // they ran. The expected lists in the tests depend on that order.
    std::vector<std::string> methods;
    const std::string open = "<Method Name=\"";
    for (std::size_t at = record.find(open); at != std::string::npos; at = record.find(open, at + 1)) {
        const std::size_t name = at + open.size();
        const std::size_t nameEnd = record.find('"', name);
        // The search for the interface begins at the quote that ends the name, so Name has to come
        // before Interface in the element. The 11 skips the characters of the attribute's name,
        // equals sign and opening quote.
        const std::size_t interface = record.find("Interface=\"", nameEnd) + 11;
        methods.push_back(record.substr(interface, record.find('"', interface) - interface) +
                          "::" + record.substr(name, nameEnd - name));
    }
    return methods;
}

// Error information a client left on the thread from an earlier call.
void LeaveEarlierError()
{
    // A failed ASSERT in here leaves only this function, not the test that runs it as a row's
    // setup.
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(u"an earlier failure"));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.putVoid()), S_OK);
    // The thread takes its own reference to the error object, so both local pointers may let go of
    // theirs on return.
    SetErrorInfo(0, info.get());
}

// Gives each test an open, traced session, one hardware channel and one channel group. SetUp
// itself makes two traced calls, so a test's own records begin at index 2 of the trace file.
class ChannelTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        channel = session.Get<IHalqDsaChannel>("HalqDsaChannel");
        ASSERT_TRUE(channel);
        // The log is emptied first so that its last entry below is the write of put_Range, from
        // which the channel's card and path are learned.
        session.sim()->clearRequests();
        ASSERT_EQ(channel->put_Range(10.0), S_OK);
        const halqsim::LoggedRequest written = session.sim()->requests().back();
        card = written.card;
        // Cuts the 5 characters of "range" and keeps the slash before it, so a relative path such
        // as "strain/measure_excitation_level" can be appended directly.
        prefix = written.path.substr(0, written.path.size() - 5);
        Text name("pair");
        Text members("101!CH1,101!CH2");
        // Groups two channels under the name "pair". The measurement rows need such an object
        // because a group refuses FetchWaveformReal64 with a different error than a hardware
        // channel does.
        ASSERT_EQ(halqdsatest::RunBody(session.driver(), IID_IHalqDsaChannels, "IHalqDsaChannels", "AddChannelGroup",
                                       [&] {
                                           return session.driver()->IHalqDsaChannels_AddChannelGroup(name.value,
                                                                                                     members.value);
                                       }),
                  S_OK)
            << TakeErrorInfo().description;
        // Relies on the group just added being the last object listed for the channel class.
        group = repcaptest::InterfaceOf<IIviDigitizerChannelMeasurement>(
            repcaptest::ObjectsOf(session.driver(), "HalqDsaChannel").back());
        ASSERT_TRUE(group);
    }
    template <class I>
    ComPtr<I> As()
    {
        // The result of QueryInterface is not reported; for an interface the object lacks the
        // pointer comes back empty, which is why the tests assert on what they get.
        ComPtr<I> i;
        channel->QueryInterface(I::kIid, i.putVoid());
        return i;
    }
    std::vector<std::string> PutPaths()
    {
        // Paths are shortened by the length of the prefix without comparing it, so the names fit
        // the expected lists only for writes made below this channel.
        std::vector<std::string> paths;
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            if (request.method == "PUT")
                paths.push_back(request.path.substr(prefix.size()));
        return paths;
    }

    // The order of these members matters: the trace path is built from the directory and the
    // session from the trace path. Destruction runs the other way, so the session is gone before
    // the directory object is.
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("session");
    // With Cache=false a value that is put twice is expected to be written twice: the second
    // Configure row repeats range 5 and offset 0.5 and still lists both writes.
    Session session{halqtest::SimFixture::Layout::OneDigitizer,
                    "Cache=false, DriverSetup=Trace=true, TraceName=" + trace};
    ComPtr<IHalqDsaChannel> channel;
    ComPtr<IIviDigitizerChannelMeasurement> group;
    std::string card;
    std::string prefix;
};

TEST_F(ChannelTrace, EachCallWritesItsOwnAndItsNestedRecordsWithTheirParameters)
{
    // All five are interfaces of the one channel object, so their writes share its prefix.
    auto ivi = As<IIviDigitizerChannel>();
    auto down = As<IIviDigitizerChannelDownconversion>();
    auto measurement = As<IIviDigitizerChannelMeasurement>();
    auto filter = As<IIviDigitizerChannelFilter>();
    auto strain = As<IHalqDsaChannelStrain>();
    ASSERT_TRUE(ivi && down && measurement && filter && strain);
    session.sim()->setValue(0, card, prefix + "strain/measure_excitation_level", 2.25);

    // A second pointer to the array is kept so that the end of the test can tell whether a refused
    // fetch replaced the one it was given.
    SAFEARRAY* const held = SafeArrayCreateVector(VT_R8, 0, 2);
    SAFEARRAY* waveform = held;
    SAFEARRAY* none = nullptr;
    // These starting values are markers. The refused waveform calls must leave 77 and 7.5 as they
    // are, while 3.5 and 1.0 below must be overwritten by the calls that receive them.
    LONGLONG points = 77;
    double x = 7.5;
    double level = 3.5;
    double temperature = 1.0;
    const std::string ivIChannel = "IIviDigitizerChannel::";
    const std::string driverChannel = "IHalqDsaChannel::";
    // Held in a named string because the rows keep only its c_str() pointer, which has to stay
    // valid through the loops.
    const std::string notSupportedFetch = "HalqDsa: Does not support this class-compliant feature: method FetchWaveform.";
    // A row joins what a call returns at once with what it leaves in the trace file. The first
    // half is checked in the loop that makes the calls, the second after Close, and the row's
    // index links the two.
    const struct {
        const char* name;
        std::function<void()> setup;
        std::function<HRESULT()> call;
        HRESULT expected;
        const char* message; // empty: no error information
        // Null means the interface is not compared, even in rows that do expect a message, such as
        // the waveform ones.
        const IID* errorIid; // the interface the error names, when there is one
        // A failure part way shows here as a shorter list: Configure with coupling 7 ends at the
        // IVI put_Coupling, with no driver put_Coupling and no Enabled entries.
        std::vector<std::string> records;
        // Each text is searched for behind the previous match, so listing the same text twice
        // demands two occurrences, one in the outer entry and one in the nested entry.
        std::vector<std::string> shown; // in this order in the record
        std::vector<std::string> absent;
        std::vector<std::string> writes;
    } rows[] = {
        {"IVI Configure", {}, [&] { return ivi->Configure(5.0, 0.5, 1, VARIANT_TRUE); }, S_OK, "", nullptr,
         {ivIChannel + "Configure", ivIChannel + "put_Range", driverChannel + "put_Range", ivIChannel + "put_Offset",
          driverChannel + "put_Offset", ivIChannel + "put_Coupling", driverChannel + "put_Coupling",
          ivIChannel + "put_Enabled", driverChannel + "put_Enabled"},
         {"Name=\"Range\" Direction=\"In\" Value=\"5\"", "Name=\"Offset\" Direction=\"In\" Value=\"0.5\"",
          "Name=\"Coupling\" Direction=\"In\" Value=\"1\"", "Name=\"Enabled\" Direction=\"In\" Value=\"true\""},
         {},
         {"range", "offset", "coupling", "enabled"}},
        {"IVI Configure stops at coupling 7", {}, [&] { return ivi->Configure(5.0, 0.5, 7, VARIANT_TRUE); },
         static_cast<HRESULT>(0x80047010U), "HalqDsa: Invalid value '7' for method 'put_Coupling', parameter 'val'.",
         &IIviDigitizerChannel::kIid,
         {ivIChannel + "Configure", ivIChannel + "put_Range", driverChannel + "put_Range", ivIChannel + "put_Offset",
          driverChannel + "put_Offset", ivIChannel + "put_Coupling"},
         {"HRESULT Value=\"0x80047010\""},
         {},
         {"range", "offset"}},
        {"get_Temperature", {}, [&] { return ivi->get_Temperature(&temperature); }, static_cast<HRESULT>(0x80047012U),
         "HalqDsa: Does not support this class-compliant feature: property 'get_Temperature'.",
         &IIviDigitizerChannel::kIid, {ivIChannel + "get_Temperature"}, {}, {}, {}},
        {"downconversion Configure after an earlier failure", &LeaveEarlierError,
         [&] { return down->Configure(VARIANT_TRUE, 1e6); }, E_NOTIMPL, "", nullptr,
         {"IIviDigitizerChannelDownconversion::Configure", "IIviDigitizerChannelDownconversion::put_Enabled"},
         {"HRESULT Value=\"0x80004001\""}, {"an earlier failure"}, {}},
        {"InputConnectorSelection 1", {}, [&] { return ivi->put_InputConnectorSelection(1); }, S_OK, "", nullptr,
         {ivIChannel + "put_InputConnectorSelection"}, {}, {}, {}},
        {"InputConnectorSelection 0", {}, [&] { return ivi->put_InputConnectorSelection(0); },
         static_cast<HRESULT>(0x80047010U),
         "HalqDsa: Invalid value '0' for method 'put_InputConnectorSelection', parameter 'val'.",
         &IIviDigitizerChannel::kIid, {ivIChannel + "put_InputConnectorSelection"}, {}, {}, {}},
        {"FetchWaveformReal64, hardware channel", {},
         [&] { return measurement->FetchWaveformReal64(&waveform, &points, &points, &x, &x, &x, &x); },
         static_cast<HRESULT>(0x80047011U), notSupportedFetch.c_str(), nullptr,
         {"IIviDigitizerChannelMeasurement::FetchWaveformReal64", "IHalqDsaChannelMeasurement::FetchWaveform"},
         {"Name=\"WaveformArray\" Direction=\"InOut\"", "Name=\"WaveformArray\" Direction=\"Out\""}, {}, {}},
        {"FetchWaveformReal64, group", {},
         [&] { return group->FetchWaveformReal64(&waveform, &points, &points, &x, &x, &x, &x); },
         static_cast<HRESULT>(0x80042004U),
         "HalqDsa: The multi-record acquisition fetch functions must be used if the number of records to acquire is "
         "greater than 1.",
         nullptr,
         {"IIviDigitizerChannelMeasurement::FetchWaveformReal64", "IHalqDsaChannelMeasurement::FetchWaveform"}, {},
         {}, {}},
        {"FetchWaveformReal64 into a null array", {},
         [&] { return measurement->FetchWaveformReal64(&none, &points, &points, &x, &x, &x, &x); },
         static_cast<HRESULT>(0x80047011U), notSupportedFetch.c_str(), nullptr,
         {"IIviDigitizerChannelMeasurement::FetchWaveformReal64", "IHalqDsaChannelMeasurement::FetchWaveform"}, {},
         {}, {}},
        {"ReadWaveformReal64(-1)", {},
         [&] { return measurement->ReadWaveformReal64(-1, &waveform, &points, &points, &x, &x, &x, &x); },
         static_cast<HRESULT>(0x80047011U),
         "HalqDsa: Does not support this class-compliant feature: method ReadWaveform.", nullptr,
         {"IIviDigitizerChannelMeasurement::ReadWaveformReal64", "IHalqDsaChannelMeasurement::ReadWaveform"},
         {"Name=\"MaxTimeMilliseconds\" Direction=\"In\" Value=\"-1\" DataType=\"Int32\"",
          "Interface=\"IHalqDsaChannelMeasurement\"",
          "Name=\"MaxTimeMilliseconds\" Direction=\"In\" Value=\"-1\" DataType=\"Int64\""},
         {},
         {}},
        {"a measurement's value", {}, [&] { return strain->MeasureExcitationLevel(&level); }, S_OK, "", nullptr,
         {"IHalqDsaChannelStrain::MeasureExcitationLevel"},
         {"Name=\"ExcitationLevel\" Direction=\"Out\" Value=\"2.25\"", "HRESULT Value=\"0x00000000\""},
         {"Value=\"3.5\"", "Direction=\"In\""},
         {}},
        {"IVI filter Configure", {}, [&] { return filter->Configure(10.0, 20000.0); }, S_OK, "", nullptr,
         {"IIviDigitizerChannelFilter::Configure", "IHalqDsaChannelFilter::Configure"},
         {"Name=\"MinFrequency\" Direction=\"In\" Value=\"10\"", "Name=\"MaxFrequency\" Direction=\"In\" Value=\"20000\"",
          "Interface=\"IHalqDsaChannelFilter\"", "Name=\"MinFrequency\" Direction=\"In\" Value=\"10\"",
          "Name=\"MaxFrequency\" Direction=\"In\" Value=\"20000\""},
         {},
         {"filter/configure"}},
    };
    // Kept per row because the simulator's log is cleared before each call, while the comparison
    // waits until the trace has been read.
    std::vector<std::vector<std::string>> writes;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        session.sim()->clearRequests();
        // Most rows have no setup, and calling an empty std::function would throw.
        if (rows[i].setup)
            rows[i].setup();
        EXPECT_EQ(rows[i].call(), rows[i].expected);
        const ErrorInfoFields error = TakeErrorInfo();
        // In the row whose setup leaves an earlier error the message is empty, so this also
        // demands that the call removed the old error information instead of letting the client
        // find it.
        EXPECT_EQ(error.present, *rows[i].message != '\0');
        EXPECT_EQ(error.description, rows[i].message);
        if (rows[i].errorIid != nullptr) {
            EXPECT_TRUE(error.iid == *rows[i].errorIid);
        }
        writes.push_back(PutPaths());
    }
    // The refused calls neither freed nor replaced the caller's array, which is what makes the
    // single SafeArrayDestroy below correct.
    EXPECT_EQ(waveform, held);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(points, 77);
    EXPECT_EQ(x, 7.5);
    EXPECT_EQ(level, 2.25);
    EXPECT_EQ(temperature, 0.0) << "cleared, then not supported";
    SafeArrayDestroy(held);

    // The file is read after Close because the count below includes the record of Close itself.
    ASSERT_EQ(session.Close(), S_OK);
    const std::vector<std::string> records =
        TopLevelRecords(platform::testing::ReadWholeFile(trace + ".xml"));
    // The channel's first put_Range, the group's addition, then one top-level record per row, and Close.
    ASSERT_EQ(records.size(), 2 + std::size(rows) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        const std::string& record = records[2 + i];
        EXPECT_EQ(Methods(record), rows[i].records) << record;
        std::size_t at = 0;
        for (const std::string& text : rows[i].shown) {
            // For ReadWaveformReal64 this finds the Int32 timeout of the outer entry, then the
            // nested interface, then the same -1 as Int64, which shows the widening between the
            // two.
            at = record.find(text, at);
            EXPECT_NE(at, std::string::npos) << text << "\n" << record;
            // Once a text is missing the position is npos, and adding a length to it would wrap
            // round and restart the search near the beginning.
            if (at == std::string::npos)
                break;
            at += text.size();
        }
        for (const std::string& text : rows[i].absent)
            EXPECT_EQ(record.find(text), std::string::npos) << text << "\n" << record;
        EXPECT_EQ(writes[i], rows[i].writes);
    }
}

ULONG References(IUnknown* object)
{
    // Release returns the count after its decrement, so the pair reports the current count and
    // leaves it unchanged.
    object->AddRef();
    return object->Release();
}

// From the driver's collection through the navigation getters to the thermocouple's Configure:
// each getter hands out the same object with one reference of its own, and the module gets the
// three values in one record.
TEST_F(ChannelTrace, AThermocoupleReachedFromTheCollectionIsConfiguredInOneRecord)
{
    ComPtr<IHalqDsaChannels> channels;
    // The cast picks one of the driver's interfaces to ask through; by COM's rules each of them
    // gives access to the others.
    ASSERT_EQ(static_cast<ISupportErrorInfo*>(session.driver())->QueryInterface(IHalqDsaChannels::kIid,
                                                                               channels.putVoid()),
              S_OK);
    Text name("101!CH1");
    IHalqDsaChannel* item = nullptr;
    ASSERT_EQ(channels->get_Item(name.value, &item), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaChannel> held(item);
    EXPECT_EQ(static_cast<IUnknown*>(item), static_cast<IUnknown*>(channel.get()));

    ComPtr<IUnknown> identity;
    ASSERT_EQ(item->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    // The baseline already includes the references held by the fixture and by the pointers above,
    // so the checks below compare differences and not absolute counts.
    const ULONG before = References(identity.get());
    // Raw pointers are used for what the getters return, so that each reference is given back by
    // an explicit Release and can be counted.
    IHalqDsaChannelTemperature* temperature = nullptr;
    ASSERT_EQ(item->get_Temperature(&temperature), S_OK);
    EXPECT_EQ(References(identity.get()), before + 1);
    IHalqDsaChannelTemperatureThermocouple* thermocouple = nullptr;
    ASSERT_EQ(temperature->get_Thermocouple(&thermocouple), S_OK);
    EXPECT_EQ(References(identity.get()), before + 2);
    IHalqDsaChannelTemperatureThermocouple* again = nullptr;
    ASSERT_EQ(temperature->get_Thermocouple(&again), S_OK);
    EXPECT_EQ(again, thermocouple);
    EXPECT_EQ(References(identity.get()), before + 3);
    // Brings the count from before + 3 back to before + 2, leaving one reference each for
    // temperature and thermocouple.
    again->Release();
    ComPtr<IUnknown> same;
    ASSERT_EQ(thermocouple->QueryInterface(IID_IUnknown, same.putVoid()), S_OK);
    EXPECT_EQ(same.get(), identity.get());
    // Drops the reference taken for the identity comparison, which would otherwise keep the last
    // count one above the baseline.
    same = ComPtr<IUnknown>();

    session.sim()->clearRequests();
    ASSERT_EQ(thermocouple->Configure(HalqDsaThermocoupleTypeK, 25.0, HalqDsaRefJunctionTypeFixed), S_OK)
        << TakeErrorInfo().description;
    const std::vector<halqsim::LoggedRequest> log = session.sim()->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_EQ(log[0].path, prefix + "temperature/thermocouple/configure");
    zure::Object record;
    // Both enum arguments are expected as integers, 6 for type K and 1001 for the fixed junction,
    // the same numbers the trace shows below.
    record["type"] = zure::Object(6LL);
    record["fixed_ref_junction"] = zure::Object(25.0);
    record["ref_junction_type"] = zure::Object(1001LL);
    EXPECT_TRUE(log[0].value == record);
    thermocouple->Release();
    temperature->Release();
    EXPECT_EQ(References(identity.get()), before);

    ASSERT_EQ(session.Close(), S_OK);
    const std::vector<std::string> records = TopLevelRecords(platform::testing::ReadWholeFile(trace + ".xml"));
    // The match is on a list of exactly one method, so a record with nested entries would not be
    // taken.
    std::string configure;
    for (const std::string& record : records)
        if (Methods(record) == std::vector<std::string>{"IHalqDsaChannelTemperatureThermocouple::Configure"})
            configure = record;
    ASSERT_FALSE(configure.empty());
    const std::size_t type = configure.find("Name=\"Type\" Direction=\"In\" Value=\"6\"");
    const std::size_t fixed = configure.find("Name=\"FixedRefJunction\" Direction=\"In\" Value=\"25\"");
    const std::size_t junction = configure.find("Name=\"RefJunctionType\" Direction=\"In\" Value=\"1001\"");
    // The junction needs its own check for npos: that is the largest position, so a missing
    // junction would still pass the comparison with fixed. A missing type or fixed fails one of
    // the comparisons.
    EXPECT_NE(type, std::string::npos) << configure;
    EXPECT_LT(type, fixed) << configure;
    EXPECT_LT(fixed, junction) << configure;
    EXPECT_NE(junction, std::string::npos) << configure;
}

// An [in] array shows in the entry part under "*" and its name; a result array in the exit part,
// as the caller holds it then.
TEST_F(ChannelTrace, ArrayRecordsShowTheInputOnEntryAndTheResultOnExit)
{
    auto transducer = As<IHalqDsaChannelTransducer>();
    ASSERT_TRUE(transducer);
    SAFEARRAY* input = SafeArrayCreateVector(VT_R8, 0, 3);
    ASSERT_EQ(transducer->SetConversion(&input), S_OK) << TakeErrorInfo().description;
    // The input array still belongs to the caller after the call and is destroyed here; the result
    // array below is likewise the caller's to destroy.
    SafeArrayDestroy(input);
    SAFEARRAY* result = nullptr;
    ASSERT_EQ(transducer->GetConversion(&result), S_OK) << TakeErrorInfo().description;
    ASSERT_NE(result, nullptr);
    SafeArrayDestroy(result);

    ASSERT_EQ(session.Close(), S_OK);
    const std::vector<std::string> records = TopLevelRecords(platform::testing::ReadWholeFile(trace + ".xml"));
    // Two records from SetUp, the two transducer calls at indexes 2 and 3, and Close.
    ASSERT_EQ(records.size(), 2u + 2u + 1u);
    EXPECT_EQ(Methods(records[2]), std::vector<std::string>{"IHalqDsaChannelTransducer::SetConversion"});
    const std::size_t in = records[2].find(
        "Name=\"*Conversion\" Direction=\"In\" NumDims=\"1\" DimSizes=\"3\" DataType=\"Double[]\"");
    EXPECT_NE(in, std::string::npos) << records[2];
    // Standing before the HRESULT element places the array in the entry part. A missing array
    // fails here too, since npos is below no position.
    EXPECT_LT(in, records[2].find("<HRESULT")) << records[2];
    EXPECT_EQ(Methods(records[3]), std::vector<std::string>{"IHalqDsaChannelTransducer::GetConversion"});
    // The caller passed a null pointer, so the three elements shown can only come from the array
    // the call returned.
    EXPECT_NE(records[3].find("Name=\"Conversion\" Direction=\"Out\" NumDims=\"1\" DimSizes=\"3\" "
                              "DataType=\"Double[]\""),
              std::string::npos)
        << records[3];
}

} // namespace
