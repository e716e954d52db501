// The inherent attributes through the installed library's exports, on the simulator: the driver
// prefix without a session, the driver's own identity on an object made for one read when the
// session is VI_NULL (and gone after it), the instrument's identity only through a session, the
// boolean reads' null pointers, a boolean written as 2, and the read-only ids refused for writing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "HalqDsa.h"
#include "testsupport/SimFixture.h"

// The library's count of live objects and locks, through its COM entry point: 0 (S_OK) when none.
extern "C" int32_t DllCanUnloadNow();
constexpr int32_t kNoObjects = 0;

namespace {

constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA0058U);
constexpr ViStatus kReadOnly = static_cast<ViStatus>(0xBFFA000DU);
constexpr ViStatus kUnmapped = static_cast<ViStatus>(0x80000000U);

struct Recorded {
    ViStatus code = 0;
    std::string text;
};

Recorded TakeError(ViSession vi)
{
    Recorded recorded;
    ViChar text[512] = {};
    HalqDsa_GetError(vi, &recorded.code, sizeof text, text);
    recorded.text = text;
    HalqDsa_ClearError(vi);
    return recorded;
}

class InherentAttributesE2e : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, "Cache=false",
                                          &vi),
                  VI_SUCCESS);
    }
    void TearDown() override
    {
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        }
    }

    halqtest::SimFixture sim{halqtest::SimFixture::Layout::OneDigitizer};
    ViSession vi = VI_NULL;
};

// One text read per row: which session, the id, the buffer size; what comes back and what the
// session (or, for VI_NULL, the thread) holds afterwards.
struct TextCase {
    const char* what;
    bool noSession;
    ViAttr id;
    ViInt32 size;
    ViStatus status;       // kAnyFailure: negative, whichever
    const char* buffer;    // what the buffer holds afterwards ("*" untouched)
    const char* errorText; // nullptr: not checked
};
constexpr ViStatus kAnyFailure = 1;

TEST_F(InherentAttributesE2e, TextReadsWithAndWithoutASession)
{
    const TextCase cases[] = {
        {"prefix, session", false, HALQDSA_ATTR_DRIVER_PREFIX, 64, 0, "HalqDsa", nullptr},
        {"prefix, VI_NULL", true, HALQDSA_ATTR_DRIVER_PREFIX, 8, 0, "HalqDsa", nullptr},
        {"prefix, cut", true, HALQDSA_ATTR_DRIVER_PREFIX, 4, 8, "Hal", nullptr},
        {"prefix, size 0", true, HALQDSA_ATTR_DRIVER_PREFIX, 0, 8, "*", nullptr},
        {"description, VI_NULL", true, HALQDSA_ATTR_DRIVER_IDENTITY_DESCRIPTION, 256, 0, nullptr, nullptr},
        {"vendor, VI_NULL", true, HALQDSA_ATTR_DRIVER_IDENTITY_VENDOR, 256, 0, nullptr, nullptr},
        {"group capabilities, VI_NULL: not initialized", true, HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, 256,
         kAnyFailure, "*", nullptr},
        {"instrument model, VI_NULL: no temporary object", true, HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL, 256,
         kAnyFailure, "*", nullptr},
        {"firmware revision, VI_NULL", true, HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION, 256,
         kAnyFailure, "*", nullptr},
        {"group capabilities, session", false, HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES, 512, 0, nullptr,
         nullptr},
        {"resource descriptor, session", false, HALQDSA_ATTR_DRIVER_OPERATION_IO_RESOURCE_DESCRIPTOR, 256, 0, nullptr,
         nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TextCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        const ViSession session = c.noSession ? VI_NULL : vi;
        TakeError(session);
        ViChar buffer[512];
        std::memset(buffer, '*', sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        const ViStatus status = HalqDsa_GetAttributeViString(session, "any name", c.id, c.size, buffer);
        if (c.status == kAnyFailure) {
            EXPECT_LT(status, 0) << std::hex << status;
        } else {
            EXPECT_EQ(status, c.status) << std::hex << status << " " << TakeError(session).text;
        }
        if (c.buffer != nullptr && std::strcmp(c.buffer, "*") == 0) {
            EXPECT_EQ(buffer[0], '*') << "the buffer is untouched";
        } else if (c.buffer != nullptr) {
            EXPECT_STREQ(buffer, c.buffer);
        } else if (status == 0) {
            EXPECT_GT(std::strlen(buffer), 0u) << "a text came back";
        }
        if (c.errorText != nullptr) {
            EXPECT_EQ(TakeError(session).text, c.errorText);
        }
    }
}

TEST_F(InherentAttributesE2e, BooleanReadsWithANullPointerAndABooleanWrittenAsTwo)
{
    TakeError(vi);
    EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, VI_NULL, HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK, VI_NULL),
              kNullPointer);
    EXPECT_EQ(TakeError(vi).text, "Parameter AttributeValue is VI_NULL.");
    // The instrument-status read finds its pointer missing only after the call, and records nothing.
    EXPECT_EQ(HalqDsa_GetAttributeViBoolean(vi, VI_NULL, HALQDSA_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS,
                                            VI_NULL),
              kUnmapped);
    const Recorded none = TakeError(vi);
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.text, "");

    for (const ViAttr id : {HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK, HALQDSA_ATTR_DRIVER_OPERATION_CACHE}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(HalqDsa_SetAttributeViBoolean(vi, "ignored", id, 2), VI_SUCCESS) << TakeError(vi).text;
        ViBoolean value = 7;
        ASSERT_EQ(HalqDsa_GetAttributeViBoolean(vi, "ignored", id, &value), VI_SUCCESS) << TakeError(vi).text;
        EXPECT_EQ(value, VI_TRUE);
        ASSERT_EQ(HalqDsa_SetAttributeViBoolean(vi, VI_NULL, id, VI_FALSE), VI_SUCCESS) << TakeError(vi).text;
        ASSERT_EQ(HalqDsa_GetAttributeViBoolean(vi, VI_NULL, id, &value), VI_SUCCESS) << TakeError(vi).text;
        EXPECT_EQ(value, VI_FALSE);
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
