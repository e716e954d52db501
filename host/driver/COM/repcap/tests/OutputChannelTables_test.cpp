// The DAC, tach and DIO channel objects' eleven interfaces: each generated descriptor against its
// member as the interface's table reads (order, member ids, connection check, store row, trace
// kinds and names), the rows typed in OutputChannelRows.h.

#include <gtest/gtest.h>

#include <string>

#include "COM/repcap/tests/OutputChannelRows.h"
#include "COM/tests/DescriptorText.h"

namespace {

TEST(OutputChannelTables, EachDescriptorIsItsMemberAsTheInterfaceTableReads)
{
    const std::vector<systemrows::Interface> interfaces = outputrows::Interfaces();
    ASSERT_EQ(interfaces.size(), 11u);
    std::size_t members = 0;
    for (const systemrows::Interface& expected : interfaces) {
        SCOPED_TRACE(expected.name);
        ASSERT_EQ(expected.descriptors.size(), expected.members.size());
        members += expected.members.size();
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const systemrows::Member& row = expected.members[i];
            const MemberDescriptor& got = expected.descriptors[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
            EXPECT_EQ(got.interfaceName, expected.name);
            EXPECT_EQ(got.member, row.name);
            EXPECT_EQ(got.dispid, row.dispid);
            EXPECT_EQ(got.checksConnection, row.checksConnection);
            EXPECT_EQ(systemrows::Describe(got.simulation), systemrows::Describe(row.simulation));
            // No cell replaces a body: every member runs its own.
            EXPECT_EQ(got.target, CellKind::None);
            ASSERT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
            for (std::size_t j = 0; j < row.parameters.size(); ++j)
                EXPECT_EQ(descriptortext::Parameter(got.parameters[j]), descriptortext::Parameter(row.parameters[j])) << "parameter " << j;
        }
    }
    EXPECT_EQ(members, 138u);
}

} // namespace
