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
    for (const systemrows::Interface& expected : interfaces)
        members += systemrows::ExpectDescriptorsAsTyped(expected);
    EXPECT_EQ(members, 138u);
}

} // namespace
