// The inherent attributes through the installed library's exports, on the simulator: the driver
// prefix without a session, the driver's own identity on an object made for one read when the
// session is VI_NULL (and gone after it), the instrument's identity only through a session, the
// boolean reads' null pointers, a boolean written as 2, and the read-only ids refused for writing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "LibrarySession.h"
#include "ivic/tests/IvicStatus.h"

// The library's count of live objects and locks, through its COM entry point: 0 (S_OK) when none.
extern "C" int32_t DllCanUnloadNow();
constexpr int32_t kNoObjects = 0;

namespace {

using ivictest::kNullPointer;
using ivictest::kReadOnly;
using ivictest::kUnmapped;
constexpr ViStatus kNotConnected = static_cast<ViStatus>(0xBFFA001DU);
constexpr ViStatus kNoSession = ivictest::kInvalidSession;

// The session's last error, cleared.
halqtest::LibraryError TakeError(ViSession vi)
{
    const halqtest::LibraryError recorded = halqtest::LastError(vi);
    HalqDsa_ClearError(vi);
    return recorded;
}

class InherentAttributesE2e : public halqtest::LibrarySessionTest {
protected:
    InherentAttributesE2e() : LibrarySessionTest(halqtest::SimFixture::Layout::OneDigitizer) {}
};

// One call per row, on the fixture's session or on VI_NULL: its status, what it wrote (as the row
// reports it) and the text the session (for VI_NULL, the thread) holds afterwards.
struct Case {
    const char* what;
    bool noSession;
    std::function<ViStatus(ViSession, std::string& out)> call;
    ViStatus status;
    const char* out;      // "+": some text came back
    const char* recorded; // nullptr: not checked
};

// A text read into a buffer of `size` bytes out of 512 filled with '*'.
std::function<ViStatus(ViSession, std::string&)> ReadText(ViAttr id, ViInt32 size)
{
    return [id, size](ViSession session, std::string& out) {
        ViChar buffer[512];
        std::memset(buffer, '*', sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        const ViStatus status = HalqDsa_GetAttributeViString(session, "any:name", id, size, buffer);
        out = buffer[0] == '*' ? "*" : buffer;
        return status;
    };
}

std::function<ViStatus(ViSession, std::string&)> ReadBoolean(ViAttr id, bool withPointer)
{
    return [id, withPointer](ViSession session, std::string& out) {
        ViBoolean value = 7;
        const ViStatus status = HalqDsa_GetAttributeViBoolean(session, VI_NULL, id, withPointer ? &value : nullptr);
        out = std::to_string(value);
        return status;
    };
}

TEST_F(InherentAttributesE2e, TheInherentAttributesAtTheirEdges)
{
    const Case cases[] = {
        {"prefix, session", false, ReadText(HALQDSA_ATTR_DRIVER_PREFIX, 64), 0, "HalqDsa", nullptr},
        {"prefix, VI_NULL, 8 bytes", true, ReadText(HALQDSA_ATTR_DRIVER_PREFIX, 8), 0, "HalqDsa", nullptr},
        {"prefix, VI_NULL, cut", true, ReadText(HALQDSA_ATTR_DRIVER_PREFIX, 4), 8, "Hal", nullptr},
        {"prefix, VI_NULL, size 0", true, ReadText(HALQDSA_ATTR_DRIVER_PREFIX, 0), 8, "*", nullptr},
        {"description, VI_NULL", true, ReadText(HALQDSA_ATTR_DRIVER_IDENTITY_DESCRIPTION, 64), 0, "+", nullptr},
        {"major version, VI_NULL, no pointer", true,
         [](ViSession session, std::string&) {
             return HalqDsa_GetAttributeViInt32(session, VI_NULL,
                                                HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION, VI_NULL);
         },
         kNullPointer, "", "Parameter AttributeValue is VI_NULL."},
        {"group capabilities, VI_NULL: the object is not initialized", true,
         ReadText(HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, 64), kNotConnected, "*",
         "HalqDsa: A connection to the instrument has not been established."},
        {"group capabilities, session", false, ReadText(HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, 512), 0, "+",
         nullptr},
        {"firmware revision, VI_NULL: no object made for the instrument", true,
         ReadText(HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION, 64), kNoSession, "*", nullptr},
        {"resource descriptor, session", false, ReadText(HALQDSA_ATTR_DRIVER_OPERATION_IO_RESOURCE_DESCRIPTOR, 64), 0,
         "+", nullptr},
        {"instrument status, no pointer: after the call, with the pointer's text", false,
         ReadBoolean(HALQDSA_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, false), kUnmapped, "7",
         "Parameter AttributeValue is VI_NULL."},
        {"range check, no pointer", false, ReadBoolean(HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK, false), kNullPointer,
         "7", "Parameter AttributeValue is VI_NULL."},
        {"range check written as 2 reads back 1", false,
         [](ViSession session, std::string& out) {
             const ViStatus status =
                 HalqDsa_SetAttributeViBoolean(session, "ignored", HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK, 2);
             ViBoolean value = 7;
             HalqDsa_GetAttributeViBoolean(session, "ignored", HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK, &value);
             out = std::to_string(value);
             return status;
         },
         0, "1", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        const ViSession session = c.noSession ? VI_NULL : vi;
        TakeError(session);
        std::string out;
        const ViStatus status = c.call(session, out);
        EXPECT_EQ(status, c.status) << std::hex << status;
        if (std::string(c.out) == "+") {
            EXPECT_NE(out, "*");
            EXPECT_FALSE(out.empty());
        } else {
            EXPECT_EQ(out, c.out);
        }
        const halqtest::LibraryError recorded = TakeError(session);
        if (c.recorded != nullptr) {
            EXPECT_EQ(recorded.text, c.recorded);
        }
    }
}

TEST_F(InherentAttributesE2e, EveryReadOnlyIdIsRefusedForWriting)
{
    const ViAttr texts[] = {HALQDSA_ATTR_DRIVER_OPERATION_DRIVER_SETUP,
                            HALQDSA_ATTR_DRIVER_PREFIX,
                            HALQDSA_ATTR_DRIVER_OPERATION_IO_RESOURCE_DESCRIPTOR,
                            HALQDSA_ATTR_DRIVER_OPERATION_LOGICAL_NAME,
                            HALQDSA_ATTR_DRIVER_IDENTITY_SUPPORTED_INSTRUMENT_MODELS,
                            HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES,
                            HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION,
                            HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MANUFACTURER,
                            HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL,
                            HALQDSA_ATTR_DRIVER_IDENTITY_VENDOR,
                            HALQDSA_ATTR_DRIVER_IDENTITY_DESCRIPTION,
                            HALQDSA_ATTR_DRIVER_IDENTITY_REVISION};
    const ViAttr numbers[] = {HALQDSA_ATTR_DIGITIZER_CHANNELS_COUNT,
                              HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION,
                              HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MINOR_VERSION};
    for (const ViAttr id : texts) {
        SCOPED_TRACE(id);
        EXPECT_EQ(HalqDsa_SetAttributeViString(vi, VI_NULL, id, "x"), kReadOnly);
        EXPECT_EQ(TakeError(vi).text, "Attribute is read-only.");
    }
    for (const ViAttr id : numbers) {
        SCOPED_TRACE(id);
        EXPECT_EQ(HalqDsa_SetAttributeViInt32(vi, VI_NULL, id, 1), kReadOnly);
    }
    ViInt32 count = 0;
    EXPECT_EQ(HalqDsa_GetAttributeViInt32(vi, VI_NULL, HALQDSA_ATTR_DIGITIZER_CHANNELS_COUNT, &count), VI_SUCCESS);
    EXPECT_GT(count, 0);
}

// With no session open, the identity of the driver software is read on an object made for the one
// read: the module's objects are all gone again afterwards, and a read refused for its pointer
// makes none.
TEST(InherentAttributesWithoutSession, TheObjectMadeForOneReadIsGoneAfterIt)
{
    ASSERT_EQ(DllCanUnloadNow(), kNoObjects) << "no object before";
    ViChar description[256] = {};
    ASSERT_EQ(HalqDsa_GetAttributeViString(VI_NULL, VI_NULL, HALQDSA_ATTR_DRIVER_IDENTITY_DESCRIPTION,
                                           sizeof description, description),
              VI_SUCCESS);
    EXPECT_GT(std::strlen(description), 0u);
    EXPECT_EQ(DllCanUnloadNow(), kNoObjects) << "the object made for the read is released";

    ViInt32 major = -1;
    ASSERT_EQ(HalqDsa_GetAttributeViInt32(VI_NULL, VI_NULL, HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION,
                                          &major),
              VI_SUCCESS);
    EXPECT_NE(major, -1) << "the version is stored";
    EXPECT_EQ(DllCanUnloadNow(), kNoObjects);

    EXPECT_EQ(HalqDsa_GetAttributeViInt32(VI_NULL, VI_NULL, HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION,
                                          VI_NULL),
              kNullPointer);
    EXPECT_EQ(DllCanUnloadNow(), kNoObjects);
    ViStatus code = 0;
    ViChar text[256] = {};
    HalqDsa_GetError(VI_NULL, &code, sizeof text, text);
    EXPECT_EQ(code, kNullPointer);
    EXPECT_STREQ(text, "Parameter AttributeValue is VI_NULL.");
}

} // namespace
