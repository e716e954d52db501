// Every attribute id of the rows on a simulated session of two slots, through the library's typed
// exports. A value the session reads is one it takes back: written, it is accepted and read back as
// it was. A read that fails is a member that would ask a module, and fails as such: a property
// with 0xBFFA0012, the platform's serial number and temperature with 0xBFFA51A0, a class feature
// the driver lacks with 0x80000000 (as on modules). Ids of the collections a simulated session
// does not have (sources, alarms, tach, DIO and DAC channels ...) have no item to name and are not
// read. The identity attributes answer alike, the platform's for each card.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "HalqDsa.h"
#include "LibrarySession.h"
#include "SweptAttributeRows.h"

namespace {

using halqtest::AttrType;
using halqtest::AttrValue;

constexpr ViStatus kPropertyNotSupported = static_cast<ViStatus>(0xBFFA0012U);
constexpr ViStatus kInternal = static_cast<ViStatus>(0xBFFA51A0U);
constexpr ViStatus kNotImplemented = static_cast<ViStatus>(0x80000000U);

using halqtest::Hex;
using Row = halqtest::SweptRow;

class SimulatedAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>("TCPIP::192.0.2.1::slot1_1,slot2_1::INSTR"), VI_FALSE,
                                          VI_FALSE, "Simulate=true", &vi),
                  VI_SUCCESS)
            << halqtest::LastError(VI_NULL).text;
    }
    void TearDown() override
    {
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        }
    }

    // The first item of the row's collection, "" for a driver-level row; false when the collection
    // has no item in a simulated session.
    bool Selector(const Row& row, std::string& selector) const
    {
        selector.clear();
        for (const halqtest::CollectionNames& collection : halqtest::kCollections)
            if (std::strncmp(row.reach, collection.resolverPrefix, std::strlen(collection.resolverPrefix)) == 0) {
                ViChar name[256] = {};
                if (collection.name(vi, 1, sizeof name, name) != VI_SUCCESS)
                    return false;
                selector = name;
                return true;
            }
        return true;
    }

public:
    // The session's typed reads and writes, as the round trip takes them.
    ViStatus Get(AttrType type, ViConstString selector, ViAttr id, AttrValue& v) const
    {
        return halqtest::GetAttribute(vi, type, selector, id, v);
    }
    ViStatus Set(AttrType type, ViConstString selector, ViAttr id, const AttrValue& v) const
    {
        return halqtest::SetAttribute(vi, type, selector, id, v);
    }
    std::string Error() const { return halqtest::LastError(vi).text; }

protected:
    // What is wrong with the row, or "".
    std::string Sweep(const Row& row, const std::string& selector) const
    {
        std::ostringstream fault;
        AttrValue read;
        const ViStatus status = Get(row.type, selector.c_str(), row.id, read);
        if (status < 0) {
            const bool platformOnly = row.id == HALQDSA_ATTR_PLATFORM_SERIAL_NUMBER ||
                                      row.id == HALQDSA_ATTR_PLATFORM_TEMPERATURE;
            const ViStatus expected = platformOnly ? kInternal : kPropertyNotSupported;
            if (status != expected && status != kNotImplemented)
                fault << " read " << Hex(status) << " (not " << Hex(expected) << "): " << Error();
            return fault.str();
        }
        // The arm output the driver lacks: a constant False, refused for writing on any session.
        if (!row.writable || row.id == HALQDSA_ATTR_DIGITIZER_ARM_OUTPUT_ENABLED)
            return fault.str();
        return halqtest::RoundTrip(*this, row, selector.c_str(), read, read);
    }

    ViSession vi = VI_NULL;
};

TEST_F(SimulatedAttributes, AValueReadIsTakenBackAndAFailedReadIsAModulesMember)
{
    int written = 0;
    for (const Row& row : halqtest::kSweptRows) {
        std::string selector;
        if (!Selector(row, selector))
            continue;
        const std::string fault = Sweep(row, selector);
        EXPECT_TRUE(fault.empty()) << row.id << " " << row.name << " (selector \"" << selector << "\"):" << fault;
        written += row.writable ? 1 : 0;
    }
    EXPECT_GT(written, 20);
}

TEST_F(SimulatedAttributes, TheIdentityAttributesAnswerAlike)
{
    struct Identity {
        ViAttr id;
        const char* text;
    };
    const Identity rows[] = {
        {HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL, "KMR-7710"},
        {HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MANUFACTURER, "PYX Instruments Corporation"},
        {HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION, "Sim1.13.22.0"},
        {HALQDSA_ATTR_PLATFORM_INSTRUMENT_MODEL, R"({"101": "KMR-7710", "201": "KMR-7710"})"},
        {HALQDSA_ATTR_PLATFORM_INSTRUMENT_MANUFACTURER,
         R"({"101": "PYX Instruments Corporation", "201": "PYX Instruments Corporation"})"},
        {HALQDSA_ATTR_PLATFORM_INSTRUMENT_FIRMWARE_REVISION, R"({"101": "Sim1.13.22.0", "201": "Sim1.13.22.0"})"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": id " << rows[i].id);
        ViChar text[512] = {};
        EXPECT_EQ(HalqDsa_GetAttributeViString(vi, "", rows[i].id, sizeof text, text), VI_SUCCESS) << Error();
        EXPECT_STREQ(text, rows[i].text);
    }
}

} // namespace
