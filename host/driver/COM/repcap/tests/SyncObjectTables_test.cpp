// The interfaces of the alarm, arm-source, trigger-source and event objects: each generated
// descriptor against its member as the interface's table reads (order, member ids, connection
// check, what replaces the body, trace kinds and names), and each class answering its own row.

#include <gtest/gtest.h>

#include <string>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/tests/DescriptorText.h"
#include "COM/repcap/tests/SyncObjectRows.h"

namespace {

TEST(SyncObjectTables, EachDescriptorIsItsMemberAsTheInterfaceTableReads)
{
    int members = 0;
    int unchecked = 0;
    int replaced = 0;
    for (const syncobjectrows::Interface& expected : syncobjectrows::Interfaces()) {
        SCOPED_TRACE(expected.name);
        ASSERT_EQ(expected.descriptors.size(), expected.members.size());
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const syncobjectrows::Member& row = expected.members[i];
            const MemberDescriptor& got = expected.descriptors[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
            EXPECT_EQ(got.interfaceName, expected.name);
            EXPECT_EQ(got.member, row.name);
            EXPECT_EQ(got.dispid, row.dispid);
            EXPECT_EQ(got.checksConnection, row.checksConnection);
            EXPECT_EQ(got.simulation, nullptr) << "none of these members is simulated";
            EXPECT_EQ(got.target, row.target);
            EXPECT_EQ(got.targetName, row.targetName);
            ASSERT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
            for (std::size_t j = 0; j < row.parameters.size(); ++j) {
                const systemrows::Parameter& p = row.parameters[j];
                const ParameterDescriptor& g = got.parameters[j];
                EXPECT_EQ(descriptortext::Parameter(g), descriptortext::Parameter(p))
                    << "parameter " << j;
            }
            ++members;
            unchecked += row.checksConnection ? 0 : 1;
            replaced += row.target != CellKind::None ? 1 : 0;
        }
    }
    // Ten tables; the arm source's RPM getter is the one navigation getter among them.
    EXPECT_EQ(members, 101);
    EXPECT_EQ(unchecked, 1);
    EXPECT_EQ(replaced, 35);
}

// Each class answers the interfaces of its row and no interface of the others' rows; its error
// information support names exactly the interfaces it answers.
TEST(SyncObjectTables, EachClassAnswersTheInterfacesOfItsRowAlone)
{
    halqdsatest::ScopedComInit com;
    halqdsatest::HeldHalqDsa driver = halqdsatest::MakeHalqDsa();
    ASSERT_TRUE(driver);
    const std::vector<syncobjectrows::Interface> interfaces = syncobjectrows::Interfaces();
    const RepCapClassEntry* registry = driver->GetRepCapClasses();
    int classes = 0;
    for (std::size_t c = 0; registry[c].className != nullptr; ++c) {
        bool carriesOne = false;
        for (const syncobjectrows::Interface& i : interfaces)
            carriesOne = carriesOne || registry[c].className == std::string(i.className);
        if (!carriesOne)
            continue;
        ++classes;
        SCOPED_TRACE(registry[c].className);
        CNode* made = registry[c].factory();
        ASSERT_NE(made, nullptr);
        made->AddRef();
        ISupportErrorInfo* support = nullptr;
        ASSERT_EQ(made->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
        for (const syncobjectrows::Interface& i : interfaces) {
            SCOPED_TRACE(i.name);
            const bool own = registry[c].className == std::string(i.className);
            void* answered = nullptr;
            EXPECT_EQ(made->QueryInterface(i.iid, &answered), own ? S_OK : E_NOINTERFACE);
            if (answered != nullptr)
                static_cast<IUnknown*>(answered)->Release();
            EXPECT_EQ(support->InterfaceSupportsErrorInfo(i.iid), own ? S_OK : S_FALSE);
        }
        support->Release();
        made->Release();
    }
    EXPECT_EQ(classes, 6);
}

} // namespace
