/*
 * Runs whole ImpDsa sessions against a simulated instrument and checks saved configurations,
 * storage devices and board temperature, both by the values returned and by the requests the
 * simulator logged. A typical test opens the root, notes the log's length with Now, calls a member
 * and looks at what was sent since with Requests. Fault and Replace make a path fail or answer
 * with another value until clearFaults. Refusals arrive as exceptions, which failure() catches so
 * that their code and message can be compared.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/storage/ImpDsaBoardTemperature.h"
#include "dsa/storage/ImpDsaConfiguration.h"
#include "dsa/storage/ImpDsaStorage.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/JsonPath.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// slot1_1 (card 101) a digitizer with the devices SD0 and usb0, slot2_1 (card 201) a
// multi-function card with SD0.
constexpr const char* kDigitizer = "slot1_1";
constexpr const char* kMultiFunction = "slot2_1";

class StorageE2eTest : public ::testing::Test {
protected:
    // The layout is a parameter so that a derived fixture can run the same helpers with a single
    // card.
    explicit StorageE2eTest(SimFixture::Layout layout = SimFixture::Layout::DigitizerAndMultiFunction) : sim(layout) {}

    int32_t Initialize(const std::string& options = "Cache=false")
    {
        // The third argument is the reset flag. It is false here, so whatever the simulated
        // modules hold, a saved configuration for example, outlives a Close and the next open.
        return root.Initialize(SimResource(sim), false, false, options);
    }

    ImpDsaConfiguration& configuration() { return *root.configuration; }
    ImpDsaBoardTemperature& temperature() { return *root.boardTemperature; }
    ImpDsaStorageDevices& devices() { return *root.storage->Devices; }

    std::vector<std::string> Names()
    {
        int32_t count = 0;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns a vector.
        EXPECT_EQ(devices().Count.get(count), 0);
        std::vector<std::string> names;
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(devices().Name.get(i));
        return names;
    }

    // With a replacement the request is answered by that value; without one it gets the given
    // status. Either stays in force over later requests, even across Initialize and Update, until
    // clearFaults.
    void Fault(const std::string& card, const std::string& path, const std::string& method, int status,
               const zure::Object* replacement = nullptr)
    {
        halqsim::Fault fault;
        fault.card = card;
        fault.path = path;
        fault.method = method;
        fault.status = status;
        if (replacement) {
            fault.action = halqsim::FaultAction::ReplaceValue;
            fault.value = *replacement;
        }
        sim->addFault(0, fault);
    }
    void Replace(const std::string& card, const std::string& path, const zure::Object& value)
    {
        Fault(card, path, "GET", 0, &value);
    }

    // The logged requests from `from` on whose path ends with `suffix`.
    std::vector<halqsim::LoggedRequest> Requests(size_t from, const std::string& method, const std::string& suffix)
    {
        std::vector<halqsim::LoggedRequest> found;
        // One copy of the log serves the whole search. The size check in the condition below must
        // come first: for a path shorter than the suffix the unsigned subtraction would wrap.
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == method && log[i].path.size() >= suffix.size() &&
                log[i].path.compare(log[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(log[i]);
        return found;
    }
    // The number of requests so far, which is also the index of the next one. Passed as `from`, it
    // limits a search to what a test sends after this point.
    size_t Now() { return sim->requests().size(); }

    // Declared before root, so it is destroyed after it: the simulated modules outlive the session
    // that talks to them.
    SimFixture sim;
    ImpDsa root;
};

// The member of a digest text named by the card number.
std::string MemberOf(const std::string& digest, const std::string& card)
{
    // From {"101": "abc", "201": "def"} the card "201" gives "def". The holder owns the parsed
    // tree, and the text is copied out of it before it goes.
    JsonHolder tree(ParseJson(digest));
    return GetJsonString(FindJsonMember(card, tree.get()));
}

TEST_F(StorageE2eTest, DeviceNamesSelectTheModuleAndTheDeviceText)
{
    ASSERT_EQ(Initialize(), 0);
    struct Case {
        const char* name;
        uint32_t code;
        std::vector<std::string> cards; // the modules written, sorted
        const char* sent;
    };
    // Only the first "!" separates card and device, so "201!usb!cfg" asks card 201 for "usb!cfg".
    // The last row guards against a card number cut to 32 bits: 4294967397 would then become 101
    // and the save would land on the first card.
    const Case cases[] = {
        {"201!SD0", 0, {kMultiFunction}, "sd0"},
        {"SD0", 0, {kDigitizer}, "sd0"}, // a bare device is the first card's
        {" 101!USB0", 0, {kDigitizer}, "usb0"},
        {"", 0, {kDigitizer, kMultiFunction}, ""},
        {"201!", 0, {kMultiFunction}, ""},
        {"201!usb!cfg", 0x80047001U, {kMultiFunction}, "usb!cfg"}, // the module lists no such device
        {"103!sd0", 0x80047067U, {}, ""},
        {"x!sd0", 0x80047067U, {}, ""},
        {"!sd0", 0x80047067U, {}, ""},
        {"99999999999!sd0", 0x80047067U, {}, ""},
        {"4294967397!sd0", 0x80047067U, {}, ""}, // 101 + 2^32 names no card
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " [" << c.name << "]");
        const size_t before = Now();
        if (c.code == 0) {
            EXPECT_EQ(configuration().SaveConfigurationToStorageDevice(c.name), 0);
        } else {
            const Corvane::HalqException e = failure([&] { configuration().SaveConfigurationToStorageDevice(c.name); });
            EXPECT_EQ(e.code, code(c.code));
            // This code is the driver's own refusal, made before anything is sent, so these rows
            // expect no card. 0x80047001 follows a request the module turned down, which is why
            // that row still lists its card as written.
            if (c.code == 0x80047067U) {
                EXPECT_EQ(e.message, "Unknown physical repeated capability selector.");
            }
        }
        std::vector<std::string> written;
        for (const auto& put : Requests(before, "PUT", "configuration/store_to_storage_device")) {
            written.push_back(put.card);
            // The text sent is the device part alone, in lower case and without the card number,
            // whatever spelling the caller used.
            EXPECT_EQ(put.value, zure::Object(std::string(c.sent)));
        }
        std::sort(written.begin(), written.end()); // the modules are written in parallel
        EXPECT_EQ(written, c.cards);
    }
}

// Covers three sources of a digest: the settings in force, the saved ones and those on a storage
// device. All are keyed by card number, and a failed read must not touch the caller's string.
TEST_F(StorageE2eTest, DigestsAreKeyedByCardNumberAndKeptOnFailure)
{
    ASSERT_EQ(Initialize(), 0);
    Replace(kDigitizer, "digitizer_1_3/configuration/current_digest", zure::Object("abc"));
    Replace(kMultiFunction, "mfunc_1_2/configuration/current_digest", zure::Object("def"));
    std::string digest;
    ASSERT_EQ(configuration().CurrentConfigurationDigest.get(digest), 0);
    EXPECT_EQ(digest, R"({"101": "abc", "201": "def"})") << "modules that disagree each keep their digest";

    // An integer in place of a text on one card fails the whole read; the other card's digest is
    // not returned on its own. The string must then still hold the result of the read before.
    Replace(kMultiFunction, "mfunc_1_2/configuration/stored_digest", zure::Object(7));
    const Corvane::HalqException e = failure([&] { configuration().SavedConfigurationDigest.get(digest); });
    EXPECT_EQ(e.code, code(0x80044050U));
    EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
    EXPECT_EQ(digest, R"({"101": "abc", "201": "def"})");
    sim->clearFaults();

    // A device's digest is the module's for the configuration stored there, on the named card only.
    ASSERT_EQ(configuration().SaveConfigurationToStorageDevice("201!SD0"), 0);
    ASSERT_EQ(configuration().CurrentConfigurationDigest.get(digest), 0);
    const std::string current201 = MemberOf(digest, "201");
    // Without this the comparisons below could pass by matching one empty text with another.
    ASSERT_FALSE(current201.empty());
    std::string fromDevice;
    ASSERT_EQ(configuration().GetConfigurationDigestFromStorageDevice("201!sd0", fromDevice), 0);
    // The expected text is pieced together as {"201": "<digest>"}: exactly one member, since the
    // name selects one card.
    EXPECT_EQ(fromDevice, R"({"201": ")" + current201 + R"("})");

    ASSERT_EQ(configuration().GetConfigurationDigestFromStorageDevice("", fromDevice), 0);
    JsonHolder every(ParseJson(fromDevice));
    ASSERT_TRUE(every) << fromDevice;
    // Both cards answer an empty device name. Only card 201's digest is compared below, because
    // nothing was saved to a device of card 101 in this test.
    EXPECT_EQ(json_object_size(every.get()), 2U) << fromDevice;
    EXPECT_EQ(MemberOf(fromDevice, "201"), current201) << "SD0, the first device of card 201";
}

TEST_F(StorageE2eTest, ALoadRestoresTheModulesAndRefreshesTheDriverAfterAnAcceptedLoadOnly)
{
    // The AllowInvalidCal option is what makes the refresh after a load write "allow_invalid"; a
    // later test opens without it and expects no such write.
    ASSERT_EQ(Initialize("Cache=false, DriverSetup=AllowInvalidCal=true"), 0);
    ASSERT_EQ(configuration().SaveConfiguration(), 0);
    std::string current, saved;
    ASSERT_EQ(configuration().CurrentConfigurationDigest.get(current), 0);
    ASSERT_EQ(configuration().SavedConfigurationDigest.get(saved), 0);
    EXPECT_EQ(current, saved);

    // Changed in the simulator and not through the driver. Card 101's settings now differ from the
    // saved ones while card 201's do not, and the digests must show just that.
    sim->setValue(0, kDigitizer, "digitizer_1_3/channels/CH1/range", zure::Object(1.0));
    ASSERT_EQ(configuration().CurrentConfigurationDigest.get(current), 0);
    EXPECT_NE(MemberOf(current, "101"), MemberOf(saved, "101"));
    EXPECT_EQ(MemberOf(current, "201"), MemberOf(saved, "201"));

    size_t before = Now();
    ASSERT_EQ(configuration().LoadSavedConfiguration(), 0);
    EXPECT_EQ(sim->value(0, kDigitizer, "digitizer_1_3/channels/CH1/range"), zure::Object(10.0))
        << "the load put the stored settings back";

    // The refresh, in its order: flushing, stream ids, then "allow_invalid" on every module.
    const auto flush = Requests(before, "PUT", "measurement/flush_records");
    const auto streamIds = Requests(before, "PUT", "stream_id");
    const auto allowInvalid = Requests(before, "PUT", "calibration/allow_invalid");
    // One write, with 0, because no storage device is enabled; an enabled device would make it -1.
    ASSERT_EQ(flush.size(), 1U);
    EXPECT_EQ(flush[0].value, zure::Object(0));
    ASSERT_FALSE(streamIds.empty());
    // One write for each of the two cards. The order checks below compare the last stream id with
    // the first of these, so all stream ids must be out before any of them.
    ASSERT_EQ(allowInvalid.size(), 2U);
    EXPECT_EQ(allowInvalid[0].value, zure::Object(true));
    EXPECT_LT(flush[0].index, streamIds.front().index);
    EXPECT_LT(streamIds.back().index, allowInvalid[0].index);

    // A load the module refuses runs no refresh.
    before = Now();
    EXPECT_EQ(failure([&] { configuration().LoadConfigurationFromStorageDevice("101!nodevice"); }).code,
              code(0x80047001U));
    EXPECT_TRUE(Requests(before, "PUT", "flush_records").empty());
    EXPECT_TRUE(Requests(before, "PUT", "stream_id").empty());

    // Nothing is sent for a load while streaming; saving is not refused.
    root.streamingData->streamingEnabled = true;
    // The streaming flag was set by hand, without starting a stream, since the flag is all that
    // the load's check looks at. The log position is taken afterwards so that the comparison below
    // covers both loads.
    before = Now();
    const std::function<void()> loads[] = {[&] { configuration().LoadSavedConfiguration(); },
                                           [&] { configuration().LoadConfigurationFromStorageDevice("101!SD0"); }};
    for (const auto& load : loads) {
        const Corvane::HalqException e = failure(load);
        EXPECT_EQ(e.code, code(0x80044010U));
        EXPECT_EQ(e.message, "Streaming is already enabled. To change streaming parameters, disable streaming and "
                             "then re-enable.");
    }
    // An unchanged log length shows that neither load sent even a read, which a search for PUT
    // requests alone would miss.
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(configuration().SaveConfiguration(), 0);
    root.streamingData->streamingEnabled = false;
}

// A load from where nothing is saved would leave the modules as they are and succeed, so a program
// that restores its settings that way would measure with the wrong ones: it fails naming the card,
// and no module loads anything.
TEST_F(StorageE2eTest, ALoadFromWhereNothingIsSavedFailsNamingTheCardAndLoadsNothing)
{
    const std::string range = "digitizer_1_3/channels/CH1/range";
    struct Row {
        const char* name;
        // Runs inside the open session, after the loop has set the range, so a step that reopens
        // the session must set the range again.
        std::function<void()> prepare; // after an open without reset, with CH1 of card 101 at 0.5
        std::function<int32_t()> load;
        // The name the message must begin with: a card number where the module's own store is
        // empty or the first device was meant, and card and device ("101!usb0") where a device was
        // named.
        const char* card;
    };
    // Where neither card holds anything, as in the first row, the message names the first card.
    // Where one of them does, it names the other, and the card that could load must not load
    // either.
    const std::vector<Row> rows = {
        {"nothing saved", [] {}, [&] { return configuration().LoadSavedConfiguration(); }, "101"},
        {"saved, then cleared",
         [&] {
             // A failing ASSERT in here leaves only the lambda, not the test, so the loop would go
             // on to the load.
             ASSERT_EQ(configuration().SaveConfiguration(), 0);
             ASSERT_EQ(configuration().ClearSavedConfiguration(), 0);
         },
         [&] { return configuration().LoadSavedConfiguration(); }, "101"},
        {"saved on one card only",
         [&] {
             ASSERT_EQ(configuration().SaveConfiguration(), 0);
             // Both cards have saved, but card 201 now reports a stored digest that counts as
             // nothing saved. Card 101 could load and still must not, or the two would end up with
             // settings from different times.
             Replace(kMultiFunction, "mfunc_1_2/configuration/stored_digest", zure::Object(""));
         },
         [&] { return configuration().LoadSavedConfiguration(); }, "201"},
        {"saved, then an open with reset",
         [&] {
             ASSERT_EQ(configuration().SaveConfiguration(), 0);
             ASSERT_EQ(root.Close(), 0);
             ASSERT_EQ(root.Initialize(SimResource(sim), false, true, "Cache=false"), 0);
             // The reset came after the loop's own setValue, so the range is set to 0.5 once more
             // for the check that a refused load leaves it alone.
             sim->setValue(0, kDigitizer, range, zure::Object(0.5));
         },
         [&] { return configuration().LoadSavedConfiguration(); }, "101"},
        {"a device never saved to", [] {},
         [&] { return configuration().LoadConfigurationFromStorageDevice("101!usb0"); }, "101!usb0"},
        {"every module's first device, one saved",
         [&] { ASSERT_EQ(configuration().SaveConfigurationToStorageDevice("101!SD0"), 0); },
         [&] { return configuration().LoadConfigurationFromStorageDevice(""); }, "201"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        ASSERT_EQ(Initialize(), 0);
        sim->setValue(0, kDigitizer, range, zure::Object(0.5));
        row.prepare();
        // Taken after the preparation, whose requests, including those of a second Initialize,
        // must not count as the load's.
        const size_t before = Now();
        const Corvane::HalqException e = failure(row.load);
        EXPECT_EQ(e.code, code(0x8004705BU));
        EXPECT_EQ(e.message, std::string("File not found. ") + row.card + " holds no saved configuration.");
        EXPECT_EQ(sim->value(0, kDigitizer, range), zure::Object(0.5)) << "the settings stay as they were";
        EXPECT_TRUE(Requests(before, "PUT", "configuration/load_stored").empty());
        EXPECT_TRUE(Requests(before, "PUT", "configuration/load_from_storage_device").empty());
        EXPECT_TRUE(Requests(before, "PUT", "flush_records").empty()) << "no refresh after a refused load";
        // A replaced digest would otherwise stay in force and decide the following rows too.
        sim->clearFaults();
        ASSERT_EQ(root.Close(), 0);
        // The next row starts from modules that hold nothing.
        ASSERT_EQ(root.Initialize(SimResource(sim), false, true, "Cache=false"), 0);
        ASSERT_EQ(root.Close(), 0);
    }
}

TEST_F(StorageE2eTest, WithoutTheOptionALoadWritesNoAllowInvalid)
{
    ASSERT_EQ(Initialize(), 0);
    // A bare name means the first card, so this saves on card 101 what "101!usb0" loads back
    // below.
    ASSERT_EQ(configuration().SaveConfigurationToStorageDevice("usb0"), 0);
    std::string stored;
    ASSERT_EQ(configuration().GetConfigurationDigestFromStorageDevice("usb0", stored), 0);
    sim->setValue(0, kDigitizer, "digitizer_1_3/channels/CH1/range", zure::Object(1.0));
    const size_t before = Now();
    ASSERT_EQ(configuration().LoadConfigurationFromStorageDevice("101!usb0"), 0);
    std::string current;
    ASSERT_EQ(configuration().CurrentConfigurationDigest.get(current), 0);
    EXPECT_EQ(MemberOf(current, "101"), MemberOf(stored, "101")) << "the device's settings are back";
    // Flushing is re-evaluated after every accepted load; only the "allow_invalid" part of the
    // refresh depends on the option.
    EXPECT_EQ(Requests(before, "PUT", "flush_records").size(), 1U);
    EXPECT_TRUE(Requests(before, "PUT", "allow_invalid").empty());
}

TEST_F(StorageE2eTest, BoardTemperatureInTheUnitsKeptByTheDriver)
{
    HalqDsaTemperatureUnitsEnum units = HalqDsaTemperatureUnitsKelvin;
    // The units are kept by the driver, yet reading or writing them still needs an open session:
    // 0x8004701D before Initialize.
    EXPECT_EQ(failure([&] { temperature().Units.put(HalqDsaTemperatureUnitsFahrenheit); }).code, code(0x8004701DU));
    EXPECT_EQ(failure([&] { temperature().Units.get(units); }).code, code(0x8004701DU));
    EXPECT_EQ(units, HalqDsaTemperatureUnitsKelvin) << "a failed read leaves the caller's variable";

    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(temperature().Units.get(units), 0);
    EXPECT_EQ(units, HalqDsaTemperatureUnitsCelsius);
    // Both cards get the same value, because the driver returns one temperature for the instrument
    // and refuses readings that differ.
    for (const char* card : {kDigitizer, kMultiFunction})
        sim->setValue(0, card, "common/temperature", zure::Object(25.0));
    struct Case {
        int32_t units;
        double expected;
    };
    // 25 degrees Celsius is 25 * 9 / 5 + 32 = 77 in Fahrenheit and 25 + 273.15 = 298.15 in Kelvin.
    // The numbers 5 and 7 are no known unit: they are stored and read back unchanged, and the
    // temperature then comes out in Celsius.
    const Case cases[] = {{0, 25.0}, {1, 77.0}, {2, 298.15}, {5, 25.0}, {7, 25.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units);
        ASSERT_EQ(temperature().Units.put(static_cast<HalqDsaTemperatureUnitsEnum>(c.units)), 0);
        ASSERT_EQ(temperature().Units.get(units), 0);
        EXPECT_EQ(units, c.units) << "stored unchanged";
        double value = 0;
        ASSERT_EQ(temperature().BoardTemperature.get(value), 0);
        EXPECT_DOUBLE_EQ(value, c.expected);
    }

    struct Refusal {
        zure::Object digitizer;
        zure::Object multiFunction;
        uint32_t code;
    };
    // The first pair disagrees by half a degree and is refused as inconsistent. The second pair
    // agrees but consists of integers, and a temperature that is not a floating-point value is
    // refused with a code of its own.
    const Refusal refusals[] = {
        {zure::Object(31.5), zure::Object(32.0), 0x80044050U},
        {zure::Object(25), zure::Object(25), 0x80044000U},
    };
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(testing::Message() << "refusal " << i);
        sim->setValue(0, kDigitizer, "common/temperature", refusals[i].digitizer);
        sim->setValue(0, kMultiFunction, "common/temperature", refusals[i].multiFunction);
        // A value no case returns, so that a write to the caller's variable before the failure
        // would show.
        double value = -1;
        EXPECT_EQ(failure([&] { temperature().BoardTemperature.get(value); }).code, code(refusals[i].code));
        EXPECT_EQ(value, -1);
    }

    // Kelvin differs from the Celsius a new object starts with, so the check after reopening
    // cannot pass by way of a default.
    ASSERT_EQ(temperature().Units.put(HalqDsaTemperatureUnitsKelvin), 0);
    ASSERT_EQ(root.Close(), 0);
    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(temperature().Units.get(units), 0);
    EXPECT_EQ(units, HalqDsaTemperatureUnitsKelvin) << "the units outlive Close";
}

TEST_F(StorageE2eTest, EveryListedEntryIsADeviceOnItsOwnPath)
{
    ASSERT_EQ(Initialize(), 0);
    // Cards come in group order and, within a card, entries in the order of its listing.
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!SD0", "101!usb0", "201!SD0"}));
    ASSERT_EQ(root.Close(), 0);

    // "usb0/" loses its slash and becomes a device. "x//" and "a?b" cannot serve as one URL
    // segment and are left out without an error. "media" is kept like any other entry.
    Replace(kMultiFunction, "common/storage/devices/", halqtest::Listing({"SD", "usb0/", "media", "x//", "a?b"}));
    // An empty listing is valid: card 101 adds no device and card 201's follow as usual.
    Replace(kDigitizer, "common/storage/devices/", halqtest::Listing({}));
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!SD", "201!usb0", "201!media"}));
    // Item returns the public interface, which has no path or name getters; the cast reaches the
    // implementation that does.
    auto& usb = dynamic_cast<ImpDsaStorageDevice&>(*devices().Item.get("201!usb0"));
    EXPECT_EQ(usb.GetPathPrefix(), sim.multiFunctionBase() + "common/storage/devices/usb0/");
    EXPECT_EQ(usb.GetDeviceName(), "usb0");
    EXPECT_EQ(usb.GetName(), "201!usb0");
}

TEST_F(StorageE2eTest, LookupsByNameAndIndex)
{
    // Before Initialize each of these calls is refused with the not-open code; an empty collection
    // must not pass for an unknown name or a count of 0.
    EXPECT_EQ(failure([&] { devices().Update(); }).code, code(0x8004701DU));
    EXPECT_EQ(failure([&] { devices().Name.get(1); }).code, code(0x8004701DU));
    EXPECT_EQ(failure([&] { devices().Item.get("101!SD0"); }).code, code(0x8004701DU));
    int32_t count = -1;
    EXPECT_EQ(failure([&] { devices().Count.get(count); }).code, code(0x8004701DU));

    ASSERT_EQ(Initialize(), 0);
    // The pointers are compared: blanks around the name and the letters' case do not matter, and
    // both spellings must find the very same device.
    EXPECT_EQ(devices().Item.get(" 101!sd0 "), devices().Item.get("101!SD0"));
    EXPECT_EQ(devices().Item.get("101!USB0"), devices().Item.get("101!usb0"));
    // The same entry on two cards is two devices, told apart by the card number in their names.
    EXPECT_NE(devices().Item.get("201!SD0"), devices().Item.get("101!SD0"));
    struct Refusal {
        std::function<void()> call;
        uint32_t code;
        const char* message;
    };
    // With two cards a bare "SD0" does not name a device, unlike in the configuration calls, where
    // it means the first card. "201!usb0" fails because only card 101 lists usb0. Indices run from
    // 1 to 3 here, so 0, -1 and 4 are out of range.
    const Refusal refusals[] = {
        {[&] { devices().Item.get("SD0"); }, 0x80047067U, "Unknown physical repeated capability selector."},
        {[&] { devices().Item.get("201!usb0"); }, 0x80047067U, "Unknown physical repeated capability selector."},
        {[&] { devices().Name.get(0); }, 0x80047010U, "Invalid value (0) for method get_Name, parameter index."},
        {[&] { devices().Name.get(-1); }, 0x80047010U, "Invalid value (-1) for method get_Name, parameter index."},
        {[&] { devices().Name.get(4); }, 0x80047010U, "Invalid value (4) for method get_Name, parameter index."},
    };
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(testing::Message() << "refusal " << i);
        const Corvane::HalqException e = failure(refusals[i].call);
        EXPECT_EQ(e.code, code(refusals[i].code));
        EXPECT_EQ(e.message, refusals[i].message);
    }
    // Card 101 takes the first two places, so the last valid index is the first device of card
    // 201.
    EXPECT_EQ(devices().Name.get(3), "201!SD0");

    ASSERT_EQ(root.Close(), 0);
    EXPECT_EQ(failure([&] { devices().Count.get(count); }).code, code(0x8004701DU));
}

class OneCardStorageE2eTest : public StorageE2eTest {
protected:
    // One digitizer only, so a device name needs no card number to be unambiguous.
    OneCardStorageE2eTest() : StorageE2eTest(SimFixture::Layout::OneDigitizer) {}
};

TEST_F(OneCardStorageE2eTest, WithOneCardABareNameFindsItsDevice)
{
    ASSERT_EQ(Initialize(), 0);
    for (const char* name : {"SD0", " sd0\t", "USB0"}) {
        SCOPED_TRACE(name);
        LibDsaStorageDevice* device = devices().Item.get(name);
        ASSERT_NE(device, nullptr);
        // The device reports the spelling of the listing and not that of the caller: "USB0" finds
        // "usb0", and " sd0" with blanks finds "SD0".
        EXPECT_EQ(dynamic_cast<ImpDsaStorageDevice&>(*device).GetDeviceName(), EqualsNoCase(name, "USB0") ? "usb0" : "SD0");
    }
}

TEST_F(StorageE2eTest, ListingFailuresEmptyTheCollectionOrFail)
{
    // Only card 201 fails, yet card 101's devices are missing too: all listings are fetched before
    // the first device is made, and a failed transfer ends the population without an error.
    Fault(kMultiFunction, "common/storage/devices/", "GET", 404);
    ASSERT_EQ(Initialize(), 0) << "a card without storage devices does not fail Initialize";
    EXPECT_TRUE(Names().empty()) << "the listing is read for every card at once";
    ASSERT_EQ(devices().Update(), 0);
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(root.Close(), 0);

    sim->clearFaults();
    // A reply of the wrong kind is treated differently from a failed transfer: it makes Initialize
    // itself fail.
    Replace(kMultiFunction, "common/storage/devices/", zure::Object(5));
    EXPECT_THROW(Initialize(), Corvane::HalqException) << "a listing that is not an array";
    sim->clearFaults();
    ASSERT_EQ(Initialize(), 0);
    // Three names mean that the reopened session starts from an empty collection, with no device
    // counted twice.
    EXPECT_EQ(Names().size(), 3U) << "the failed Initialize left nothing behind";

    // The listings all arrive this time, and the cards are worked through in order. Card 101's two
    // devices exist by the time card 201's text is refused, so they remain in the collection.
    Replace(kMultiFunction, "common/storage/devices/", zure::Object("SD0"));
    const Corvane::HalqException e = failure([&] { devices().Update(); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!SD0", "101!usb0"})) << "the earlier card's devices stay";
}

TEST_F(StorageE2eTest, UpdateFindsNewDevicesAndReevaluatesFlushing)
{
    ASSERT_EQ(Initialize(), 0);
    // Setting a value below "usb1" makes the simulator list that device. The driver's collection
    // learns of it only through Update.
    sim->setValue(0, kMultiFunction, "common/storage/devices/usb1/enabled", zure::Object(true));
    const size_t before = Now();
    ASSERT_EQ(devices().Update(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!SD0", "101!usb0", "201!SD0", "201!usb1"}));
    const auto flush = Requests(before, "PUT", "measurement/flush_records");
    ASSERT_EQ(flush.size(), 1U);
    // The new device sits on card 201, but the flushing setting belongs to the measurement, which
    // is on the digitizer.
    EXPECT_EQ(flush[0].card, kDigitizer);
    EXPECT_EQ(flush[0].value, zure::Object(-1)) << "the new device is enabled";
}

TEST_F(StorageE2eTest, EnablingADeviceTurnsFlushingOnAndOffAfterAcceptedWritesOnly)
{
    ASSERT_EQ(Initialize(), 0);
    LibDsaStorageDevice& sd = *devices().Item.get("201!SD0");
    struct Step {
        bool enable;
        int64_t flush;
    };
    // Enabling the only enabled device must write -1 and disabling it again must write 0, once
    // each.
    for (const Step& step : {Step{true, -1}, Step{false, 0}}) {
        SCOPED_TRACE(step.enable);
        const size_t before = Now();
        ASSERT_EQ(sd.Enabled.put(step.enable), 0);
        const auto enabled = Requests(before, "PUT", "common/storage/devices/SD0/enabled");
        ASSERT_EQ(enabled.size(), 1U);
        EXPECT_EQ(enabled[0].card, kMultiFunction);
        const auto flush = Requests(before, "PUT", "measurement/flush_records");
        ASSERT_EQ(flush.size(), 1U);
        EXPECT_EQ(flush[0].value, zure::Object(step.flush));
        // The device's own write comes first: flushing is decided from the flags the modules
        // report, so it has to see the new one.
        EXPECT_LT(enabled[0].index, flush[0].index);
    }
    Fault(kMultiFunction, "common/storage/devices/SD0/enabled", "PUT", 400);
    const size_t before = Now();
    // Which code a status of 400 turns into does not matter here, only that the call fails and no
    // flushing write follows.
    EXPECT_NE(failure([&] { sd.Enabled.put(true); }).code, 0);
    EXPECT_TRUE(Requests(before, "PUT", "flush_records").empty());
}

TEST_F(StorageE2eTest, SettingsTravelUnchangedToTheirDevice)
{
    ASSERT_EQ(Initialize(), 0);
    LibDsaStorageDevice& usb = *devices().Item.get("101!usb0");
    const std::string dir = "common/storage/devices/usb0/";
    // The driver sends the values as given: the pattern is not expanded, and a count of -3 or a
    // maximum of 0 is not refused on the way.
    ASSERT_EQ(usb.Filename.put("run_%N_%@"), 0);
    ASSERT_EQ(usb.FileFormat.put("CSV"), 0);
    ASSERT_EQ(usb.FileCount.put(-3), 0);
    ASSERT_EQ(usb.FileMaxRecords.put(0), 0);
    ASSERT_EQ(usb.FileRotate.put(true), 0);
    // 12345678901 is beyond the 32-bit maximum of 2147483647, so it survives only if the count is
    // 64 bits wide all the way.
    sim->setValue(0, kDigitizer, dir + "num_saved_records", zure::Object(int64_t{12345678901}));

    struct Row {
        const char* path;
        zure::Object stored;
    };
    const Row rows[] = {{"filename", zure::Object("run_%N_%@")},
                        {"format", zure::Object("CSV")},
                        {"file_count", zure::Object(-3)},
                        {"file_max_records", zure::Object(0)},
                        {"file_rotate", zure::Object(true)}};
    // Looks at what the module holds first; the reads below then show that the driver returns the
    // same values.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(sim->value(0, kDigitizer, dir + row.path), row.stored);
    }
    std::string text;
    int32_t number = 0;
    bool flag = false;
    int64_t saved = 0;
    ASSERT_EQ(usb.Filename.get(text), 0);
    EXPECT_EQ(text, "run_%N_%@");
    ASSERT_EQ(usb.FileFormat.get(text), 0);
    EXPECT_EQ(text, "CSV");
    ASSERT_EQ(usb.FileCount.get(number), 0);
    EXPECT_EQ(number, -3);
    ASSERT_EQ(usb.FileMaxRecords.get(number), 0);
    EXPECT_EQ(number, 0);
    ASSERT_EQ(usb.FileRotate.get(flag), 0);
    EXPECT_TRUE(flag);
    ASSERT_EQ(usb.NumSavedRecords.get(saved), 0);
    EXPECT_EQ(saved, 12345678901);
    // This test never enables the device, so the flag read is the simulator's own.
    ASSERT_EQ(usb.Enabled.get(flag), 0);
    EXPECT_FALSE(flag);
}

TEST_F(StorageE2eTest, CustomAttributesAndTheirReports)
{
    ASSERT_EQ(Initialize(), 0);
    LibDsaStorageDevice& sd = *devices().Item.get("101!SD0");
    size_t before = Now();
    // Set as "b" before "a", so that the sorted report below cannot be mistaken for the order of
    // setting. An attribute with an empty name is accepted like the others.
    ASSERT_EQ(sd.SetCustomAttribute("b", "2"), 0);
    ASSERT_EQ(sd.SetCustomAttribute("a", "1"), 0);
    ASSERT_EQ(sd.SetCustomAttribute("", ""), 0);
    const auto sets = Requests(before, "PUT", "common/storage/devices/SD0/set_custom_attribute");
    ASSERT_EQ(sets.size(), 3U);
    zure::Object one;
    one["b"] = zure::Object("2");
    EXPECT_EQ(sets[0].value, one);
    std::string text;
    ASSERT_EQ(sd.GetCustomAttributes(text), 0);
    EXPECT_EQ(text, R"({"": "", "a": "1", "b": "2"})") << "ascending byte order";
    ASSERT_EQ(sd.RemoveCustomAttribute("a"), 0);
    ASSERT_EQ(sd.GetCustomAttributes(text), 0);
    EXPECT_EQ(text, R"({"": "", "b": "2"})");
    before = Now();
    ASSERT_EQ(sd.RemoveAllCustomAttributes(), 0);
    const auto removeAll = Requests(before, "PUT", "remove_all_custom_attributes");
    ASSERT_EQ(removeAll.size(), 1U);
    // The command carries no argument, which shows in the log as an undefined value.
    EXPECT_EQ(removeAll[0].value.kind(), zure::Object::undefined);
    ASSERT_EQ(sd.GetCustomAttributes(text), 0);
    EXPECT_EQ(text, "{}");

    ASSERT_EQ(sd.Info.get(text), 0);
    EXPECT_EQ(MemberOf(text, "model"), "SD0");

    // Replies the reports take or refuse: the lenient custom attributes, the strict information.
    zure::Object withInteger;
    withInteger["a"] = zure::Object("x");
    withInteger["n"] = zure::Object(3);
    // Names that would mean something else if they were taken as paths or format fields. In byte
    // order "a" comes before "a/b", being its beginning, and "{0}" comes last because "{" (0x7B)
    // follows "a" (0x61).
    zure::Object pathNames;
    pathNames["{0}"] = zure::Object("first");
    pathNames["a/b"] = zure::Object("second");
    pathNames["a"] = zure::Object("third");
    zure::Object array;
    array.resize(1);
    array[0] = zure::Object("x");
    struct Case {
        const char* name;
        zure::Object reply;
        const char* lenient; // nullptr: 0x80044000
        const char* strict;
    };
    // Replies that are not objects separate the two forms: the lenient report skips them and gives
    // "{}", the strict one fails. An integer member fails both, and the path-like names pass both.
    const Case cases[] = {
        {"array", array, "{}", nullptr},
        {"string", zure::Object("x"), "{}", nullptr},
        {"undefined", zure::Object(), "{}", nullptr},
        {"an integer member", withInteger, nullptr, nullptr},
        {"path-like names", pathNames, R"({"a": "third", "a/b": "second", "{0}": "first"})",
         R"({"a": "third", "a/b": "second", "{0}": "first"})"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " [" << c.name << "]");
        // Removes the previous case's replacements, which would otherwise compete with the new
        // ones on the same two paths.
        sim->clearFaults();
        Replace(kDigitizer, "common/storage/devices/SD0/custom_attributes", c.reply);
        Replace(kDigitizer, "common/storage/devices/SD0/info", c.reply);
        const std::pair<std::function<int32_t(std::string&)>, const char*> reports[] = {
            {[&](std::string& out) { return sd.GetCustomAttributes(out); }, c.lenient},
            {[&](std::string& out) { return sd.Info.get(out); }, c.strict},
        };
        for (const auto& [report, expected] : reports) {
            // A marker in the caller's string: it must be replaced on success and still be there
            // after a refusal.
            std::string out = "kept";
            if (expected) {
                ASSERT_EQ(report(out), 0);
                EXPECT_EQ(out, expected);
            } else {
                EXPECT_EQ(failure([&] { report(out); }).code, code(0x80044000U));
                EXPECT_EQ(out, "kept");
            }
        }
    }
}

TEST_F(StorageE2eTest, PathsTheModuleDoesNotSupportNameTheMember)
{
    ASSERT_EQ(Initialize(), 0);
    LibDsaStorageDevice& sd = *devices().Item.get("201!SD0");
    struct Case {
        const char* path;
        const char* method;
        int status;
        std::function<void()> call;
        uint32_t code;
        const char* message;
    };
    std::string text;
    int64_t saved = 0;
    // Statuses 404 and 405 both mean that the module does not support the path. A method gives
    // 0x80047011 and a message ending in a full stop, a property 0x80047012 and none.
    // NumSavedRecords has a generated accessor and the others are written by hand, yet all must
    // report alike.
    const Case cases[] = {
        {"set_custom_attribute", "PUT", 404, [&] { sd.SetCustomAttribute("a", "b"); }, 0x80047011U,
         "Does not support this class-compliant feature: method SetCustomAttribute."},
        {"num_saved_records", "GET", 405, [&] { sd.NumSavedRecords.get(saved); }, 0x80047012U,
         "Does not support this class-compliant feature: property NumSavedRecords"},
        {"custom_attributes", "GET", 404, [&] { sd.GetCustomAttributes(text); }, 0x80047011U,
         "Does not support this class-compliant feature: method GetCustomAttributes."},
        {"info", "GET", 404, [&] { sd.Info.get(text); }, 0x80047012U,
         "Does not support this class-compliant feature: property Info"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " [" << c.path << "]");
        // Leaves one unsupported path at a time, so each message can only come from the member
        // under test.
        sim->clearFaults();
        Fault(kMultiFunction, std::string("common/storage/devices/SD0/") + c.path, c.method, c.status);
        const Corvane::HalqException e = failure(c.call);
        EXPECT_EQ(e.code, code(c.code));
        EXPECT_EQ(e.message, c.message);
    }
}

} // namespace
