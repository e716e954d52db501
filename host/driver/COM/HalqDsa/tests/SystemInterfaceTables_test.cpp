// The system, alarm, internal-reference, storage, measurement, sampling, calibration, clock, start and
// output-root interfaces: each generated descriptor against its member as the interface's table
// reads (order, member ids, connection check, simulation row, trace kinds and names), and every
// driver-object member called before Initialize.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/HalqDsa/tests/MeasurementInterfaceRows.h"
#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/tests/DescriptorText.h"

namespace {

using namespace halqdsatest;

std::vector<systemrows::Interface> TypedInterfaces()
{
    std::vector<systemrows::Interface> all = systemrows::Interfaces();
    for (systemrows::Interface& more : measurementrows::Interfaces())
        all.push_back(std::move(more));
    return all;
}

TEST(SystemInterfaceTables, EachDescriptorIsItsMemberAsTheInterfaceTableReads)
{
    for (const systemrows::Interface& expected : TypedInterfaces())
        systemrows::ExpectDescriptorsAsTyped(expected);
}

// Before Initialize every member that checks the connection is refused with message 12, naming its
// interface and leaving the caller's variables alone; Storage's Devices still reaches its body.
TEST(SystemInterfaceTables, BeforeInitializeCheckingMembersAreRefusedAndDevicesAnswers)
{
    halqdsatest::ScopedComInit com;
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    for (const systemrows::Interface& expected : TypedInterfaces()) {
        SCOPED_TRACE(expected.name);
        ComPtr<IUnknown> answered;
        const HRESULT queried = d.reference->QueryInterface(expected.iid, answered.putVoid());
        if (!expected.onDriver) {
            // A repeated-capability object's interface, not the driver object's.
            EXPECT_EQ(queried, E_NOINTERFACE);
            continue;
        }
        ASSERT_EQ(queried, S_OK);
        EXPECT_EQ(d.reference->InterfaceSupportsErrorInfo(expected.iid), S_OK);
        for (const systemrows::Member& member : expected.members) {
            SCOPED_TRACE(member.name);
            const systemrows::Outcome outcome = member.call(d.reference.get(), 0);
            const ErrorInfoFields error = TakeErrorInfo();
            if (member.checksConnection) {
                EXPECT_EQ(outcome.result, kNotConnected);
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
                EXPECT_EQ(error.iid, expected.iid);
            } else {
                EXPECT_EQ(outcome.result, S_OK);
                EXPECT_FALSE(outcome.untouched) << "the body wrote its result";
                EXPECT_FALSE(error.present);
            }
        }
    }

    // Devices is the driver object's own device collection, whose members then check.
    ComPtr<IHalqDsaStorage> storage;
    ASSERT_EQ(d.reference->QueryInterface(IHalqDsaStorage::kIid, storage.putVoid()), S_OK);
    IHalqDsaStorageDevices* devices = nullptr;
    ASSERT_EQ(storage->get_Devices(&devices), S_OK);
    ComPtr<IHalqDsaStorageDevices> own;
    ASSERT_EQ(d.reference->QueryInterface(IHalqDsaStorageDevices::kIid, own.putVoid()), S_OK);
    EXPECT_EQ(devices, own.get());
    LONG count = 9;
    EXPECT_EQ(devices->get_Count(&count), kNotConnected);
    EXPECT_EQ(count, 9);
    TakeErrorInfo();
    devices->Release();
}

} // namespace
