// The member order of the temperature, TEDS and transducer interface faces, typed from what
// in-process clients (GetLib) rely on: the slot of every operation and the place of every delegate.
// Each face pair shares one order.

#include <gtest/gtest.h>

#include "dsa/temperature/ImpDsaTEDS.h"
#include "dsa/temperature/ImpDsaTemperature.h"
#include "dsa/temperature/ImpDsaTransducer.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// Checks the binary layout that in-process clients depend on, without making an object or opening
// a session. Each list macro applies X to the members of a face in the expected order, and
// EXPECT_FACE_PAIR expands it into vtable slots or byte offsets for the Dsa and the Digitizer face
// alike. A listed member that moves, or a new one placed before it, fails with the face and member
// named; one appended after the last listed member goes unnoticed, so the lists must grow along
// with the member tables.
#define TEMPERATURE_OPERATIONS(X, Face)                                                                            \
    X(Face, get_TransducerType) X(Face, put_TransducerType) X(Face, get_Units) X(Face, put_Units)
// The sub-object pointers are listed with the delegates because they are public data members too,
// and they lie in front of them.
#define TEMPERATURE_MEMBERS(X, Face)                                                                               \
    X(Face, RTD) X(Face, Thermocouple) X(Face, Thermistor) X(Face, TransducerType) X(Face, Units)

// A method takes one slot and a read-write property two, getter first: Configure is slot 2,
// get_Alpha 3 and put_Resistance 6.
#define RTD_OPERATIONS(X, Face)                                                                                    \
    X(Face, Configure) X(Face, get_Alpha) X(Face, put_Alpha) X(Face, get_Resistance) X(Face, put_Resistance)
#define RTD_DELEGATES(X, Face) X(Face, Alpha) X(Face, Resistance)

#define THERMISTOR_OPERATIONS(X, Face) X(Face, get_Resistance) X(Face, put_Resistance)
#define THERMISTOR_DELEGATES(X, Face) X(Face, Resistance)

// The model faces have SetCustomCJCConversion before GetCustomCJCConversion (the COM interface
// has them the other way round).
#define THERMOCOUPLE_OPERATIONS(X, Face)                                                                           \
    X(Face, Configure) X(Face, SetCustomCJCConversion) X(Face, GetCustomCJCConversion)                             \
    X(Face, get_FixedRefJunction) X(Face, put_FixedRefJunction) X(Face, get_RefJunctionType)                       \
    X(Face, put_RefJunctionType) X(Face, get_Type) X(Face, put_Type) X(Face, get_CJCReportingEnabled)              \
    X(Face, put_CJCReportingEnabled)
// The enumerated delegates have different value types in the two faces. One list still serves
// both, since each expected offset is the previous member's offset plus that member's own size.
#define THERMOCOUPLE_DELEGATES(X, Face)                                                                            \
    X(Face, FixedRefJunction) X(Face, RefJunctionType) X(Face, Type) X(Face, CJCReportingEnabled)

#define TEDS_OPERATIONS(X, Face)                                                                                   \
    X(Face, ReadURN) X(Face, ReadTEDS) X(Face, WriteTEDS) X(Face, get_Enabled) X(Face, put_Enabled)
// With a single delegate the check comes down to its start, which must lie directly behind the
// vtable pointer.
#define TEDS_DELEGATES(X, Face) X(Face, Enabled)

#define TRANSDUCER_OPERATIONS(X, Face)                                                                             \
    X(Face, SetConversion) X(Face, GetConversion) X(Face, get_UpperLimit) X(Face, put_UpperLimit)                  \
    X(Face, get_LowerLimit) X(Face, put_LowerLimit)
#define TRANSDUCER_DELEGATES(X, Face) X(Face, UpperLimit) X(Face, LowerLimit)

// The data members follow the vtable pointer.
constexpr std::ptrdiff_t kFirstMember = sizeof(void*);

// Both faces of one capability against the one order typed above.
#define EXPECT_FACE_PAIR(OPERATIONS, MEMBERS, DsaFace, DigitizerFace)                                              \
    halqtest::ExpectSlotOrder(#DsaFace, {OPERATIONS(HALQ_FACE_OPERATION, DsaFace)});                               \
    halqtest::ExpectSlotOrder(#DigitizerFace, {OPERATIONS(HALQ_FACE_OPERATION, DigitizerFace)});                   \
    halqtest::ExpectMemberOrder(#DsaFace, {MEMBERS(HALQ_FACE_MEMBER, DsaFace)}, kFirstMember);                     \
    halqtest::ExpectMemberOrder(#DigitizerFace, {MEMBERS(HALQ_FACE_MEMBER, DigitizerFace)}, kFirstMember)

TEST(TemperatureFaces, TheTemperatureFacesKeepTheirSlotAndMemberOrder)
{
    // Slots 0 and 1 belong to the virtual destructor, so get_TransducerType must be slot 2 and
    // put_Units slot 5. With 8-byte pointers RTD lies at offset 8, Thermocouple at 16, Thermistor
    // at 24 and the TransducerType delegate at 32.
    EXPECT_FACE_PAIR(TEMPERATURE_OPERATIONS, TEMPERATURE_MEMBERS, LibDsaTemperature, LibDigitizerTemperature);
}

TEST(TemperatureFaces, TheSensorFacesKeepTheirSlotAndDelegateOrder)
{
    EXPECT_FACE_PAIR(RTD_OPERATIONS, RTD_DELEGATES, LibDsaTemperatureRTD, LibDigitizerTemperatureRTD);
    EXPECT_FACE_PAIR(THERMISTOR_OPERATIONS, THERMISTOR_DELEGATES, LibDsaTemperatureThermistor,
                     LibDigitizerTemperatureThermistor);
    EXPECT_FACE_PAIR(THERMOCOUPLE_OPERATIONS, THERMOCOUPLE_DELEGATES, LibDsaTemperatureThermocouple,
                     LibDigitizerTemperatureThermocouple);
}

TEST(TemperatureFaces, TheTedsAndTransducerFacesKeepTheirSlotAndDelegateOrder)
{
    EXPECT_FACE_PAIR(TEDS_OPERATIONS, TEDS_DELEGATES, LibDsaTEDS, LibDigitizerTEDS);
    EXPECT_FACE_PAIR(TRANSDUCER_OPERATIONS, TRANSDUCER_DELEGATES, LibDsaTransducer, LibDigitizerTransducer);
}

} // namespace
