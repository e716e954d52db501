// The repeated-capability selector of an attribute call, once per collection family, through the
// installed library on the simulator: a read takes the first item after resolving every name and
// refuses a range; a write reaches every item of a range and, when one name is unknown, none.
// One module per session, so that the names need no card prefix and "ALARM0-ALARM1" is a range;
// the analog channels keep theirs ("101!CH1"), so they are reached as two channel groups.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "AttributeSession.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using halqtest::AttrType;
using halqtest::AttrValue;

using ivictest::kBadSelector;

// Both members, so the row's type picks its own.
AttrValue Of(int number)
{
    AttrValue v;
    v.i32 = number;
    v.b = static_cast<ViBoolean>(number);
    return v;
}

struct Family {
    const char* name;
    const char* model;  // the one module of the session
    ViAttr id;          // a writable setting of the items, of two values 0 and 1
    AttrType type;
    const char* first;
    const char* second;
    const char* range;  // the two items as a range; nullptr when their names make none
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

const Family kFamilies[] = {
    {"channels", "digitizer", 1150048, AttrType::ViBoolean, "grp1", "grp2", "grp1-grp2"},
    {"arm sources", "digitizer", 1950011, AttrType::ViBoolean, "PXI0", "PXI1", "PXI0-PXI1"},
    {"trigger sources", "digitizer", 1150100, AttrType::ViBoolean, "PXI0", "PXI1", "PXI0-PXI1"},
    {"alarms", "digitizer", 1150001, AttrType::ViBoolean, "ALARM0", "ALARM1", "ALARM0-ALARM1"},
    {"arm alarms", "digitizer", 1950002, AttrType::ViBoolean, "ALARM0", "ALARM1", "ALARM0-ALARM1"},
    {"trigger alarms", "digitizer", 1950016, AttrType::ViBoolean, "ALARM0", "ALARM1", "ALARM0-ALARM1"},
    {"events", "digitizer", 1150093, AttrType::ViInt32, "LAN0", "LAN1", "LAN0-LAN1"},
    {"internal references", "digitizer", 1150274, AttrType::ViBoolean, "REF1", "REF2", "REF1-REF2"},
    {"storage devices", "digitizer", 1150297, AttrType::ViBoolean, "SD0", "usb0", nullptr},
    {"DAC channels", "mfunc", 1150126, AttrType::ViBoolean, "DAC1", "DAC2", "DAC1-DAC2"},
    {"tach channels", "mfunc", 1150162, AttrType::ViBoolean, "TACH1", "TACH2", "TACH1-TACH2"},
    {"DIO channels", "mfunc", 1150278, AttrType::ViBoolean, "DIO1", "DIO2", "DIO1-DIO2"},
};

class AttributeSelectors : public testing::TestWithParam<Family> {
protected:
    static void SetUpTestSuite()
    {
        digitizer = new halqtest::AttributeSession({"digitizer"});
        multiFunction = new halqtest::AttributeSession({"mfunc"});
        // A group of one channel each: group names make a range, qualified channel names do not.
        const ViSession vi = digitizer->vi();
        groups = HalqDsa_AddChannelGroup(vi, "grp1", digitizer->Name(HalqDsa_GetChannelName, 1).c_str());
        if (groups == VI_SUCCESS)
            groups = HalqDsa_AddChannelGroup(vi, "grp2", digitizer->Name(HalqDsa_GetChannelName, 2).c_str());
    }
    static void TearDownTestSuite()
    {
        delete digitizer;
        delete multiFunction;
        digitizer = multiFunction = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(session().initStatus(), VI_SUCCESS) << session().Error();
        ASSERT_EQ(groups, VI_SUCCESS) << digitizer->Error();
    }

    static halqtest::AttributeSession& session()
    {
        return std::string(GetParam().model) == "mfunc" ? *multiFunction : *digitizer;
    }
    static ViStatus Set(const char* selector, int number)
    {
        return session().Set(GetParam().type, selector, GetParam().id, Of(number));
    }
    // The item's value as 0 or 1, -1 when the read fails.
    static int Get(const char* selector)
    {
        AttrValue v = Of(7);
        if (session().Get(GetParam().type, selector, GetParam().id, v) != VI_SUCCESS)
            return -1;
        return GetParam().type == AttrType::ViBoolean ? v.b : v.i32;
    }

    static halqtest::AttributeSession* digitizer;
    static halqtest::AttributeSession* multiFunction;
    static ViStatus groups;
};

halqtest::AttributeSession* AttributeSelectors::digitizer = nullptr;
halqtest::AttributeSession* AttributeSelectors::multiFunction = nullptr;
ViStatus AttributeSelectors::groups = VI_SUCCESS;

TEST_P(AttributeSelectors, AReadTakesTheFirstItemOfAWholeListAndNoRange)
{
    const Family& f = GetParam();
    ASSERT_EQ(Set(f.first, 1), VI_SUCCESS) << session().Error();
    ASSERT_EQ(Set(f.second, 0), VI_SUCCESS) << session().Error();
    EXPECT_EQ(Get((std::string(f.first) + "," + f.second).c_str()), 1);
    EXPECT_EQ(Get((std::string(f.second) + "," + f.first).c_str()), 0);

    AttrValue untouched = Of(7);
    EXPECT_LT(session().Get(f.type, (std::string(f.first) + ",NoSuchItem9").c_str(), f.id, untouched), 0);
    const std::string range = f.range != nullptr ? f.range : std::string(f.first) + "-" + f.first;
    EXPECT_EQ(session().Get(f.type, range.c_str(), f.id, untouched), kBadSelector);
    EXPECT_EQ(untouched.i32, 7);
    EXPECT_EQ(untouched.b, 7);
}

TEST_P(AttributeSelectors, AWriteReachesEveryItemOfARangeAndNoneWhenANameIsUnknown)
{
    const Family& f = GetParam();
    ASSERT_EQ(Set(f.first, 0), VI_SUCCESS) << session().Error();
    ASSERT_EQ(Set(f.second, 0), VI_SUCCESS) << session().Error();
    if (f.range != nullptr) {
        ASSERT_EQ(Set(f.range, 1), VI_SUCCESS) << session().Error();
        EXPECT_EQ(Get(f.first), 1);
        EXPECT_EQ(Get(f.second), 1);
    } else {
        ASSERT_EQ(Set((std::string(f.first) + "," + f.second).c_str(), 1), VI_SUCCESS) << session().Error();
        EXPECT_EQ(Get(f.first), 1);
        EXPECT_EQ(Get(f.second), 1);
    }

    // The unknown second name fails the whole write before the first item is written.
    EXPECT_LT(Set((std::string(f.first) + ",NoSuchItem9").c_str(), 0), 0);
    EXPECT_EQ(Get(f.first), 1);
    EXPECT_EQ(Set(f.first, 0), VI_SUCCESS) << session().Error();
    EXPECT_EQ(Set(f.second, 0), VI_SUCCESS) << session().Error();
}

INSTANTIATE_TEST_SUITE_P(Families, AttributeSelectors, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
