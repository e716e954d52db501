// The member order of the storage, configuration and board-temperature interface faces, typed
// from what in-process clients (GetLib) rely on: the slot of every operation and the place of
// every delegate.

#include <gtest/gtest.h>

#include "dsa/storage/ImpDsaBoardTemperature.h"
#include "dsa/storage/ImpDsaConfiguration.h"
#include "dsa/storage/ImpDsaStorage.h"
#include "dsa/storage/ImpDsaStorageDevice.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// Each list takes the macro to apply and the face to apply it to, so one list can be expanded
// against several faces. Entries have no commas between them, so the macro passed as X has to
// supply the separator that the braced lists below need. The order of entries is the expectation
// itself: moving one changes what the tests demand.
#define BOARD_TEMPERATURE_OPERATIONS(X, Face) X(Face, get_BoardTemperature) X(Face, get_Units) X(Face, put_Units)
// Units has a getter and a setter slot but a single delegate, so slot positions can't be used to
// work out delegate positions.
#define BOARD_TEMPERATURE_DELEGATES(X, Face) X(Face, BoardTemperature) X(Face, Units)

// The storage-device variants come after the digest getters rather than beside their plain
// counterparts, so a new operation can't be placed by its meaning without shifting the slots
// behind it.
#define CONFIGURATION_OPERATIONS(X, Face)                                                                          \
    X(Face, SaveConfiguration) X(Face, LoadSavedConfiguration) X(Face, ClearSavedConfiguration)                    \
    X(Face, get_CurrentConfigurationDigest) X(Face, get_SavedConfigurationDigest)                                  \
    X(Face, SaveConfigurationToStorageDevice) X(Face, LoadConfigurationFromStorageDevice)                          \
    X(Face, ClearConfigurationFromStorageDevice) X(Face, GetConfigurationDigestFromStorageDevice)
// Only the two digest properties have a delegate; GetConfigurationDigestFromStorageDevice takes
// arguments' place among the operations alone.
#define CONFIGURATION_DELEGATES(X, Face) X(Face, CurrentConfigurationDigest) X(Face, SavedConfigurationDigest)

// These are 18 slots for 8 delegates. Each getter directly precedes its setter: after four
// attribute operations, two read-only getters and the Enabled and Filename pairs, get_FileCount is
// the eleventh entry. Inserting an operation earlier would move it and everything after it.
#define STORAGE_DEVICE_OPERATIONS(X, Face)                                                                         \
    X(Face, SetCustomAttribute) X(Face, GetCustomAttributes) X(Face, RemoveCustomAttribute)                        \
    X(Face, RemoveAllCustomAttributes) X(Face, get_Info) X(Face, get_NumSavedRecords)                              \
    X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_Filename) X(Face, put_Filename)                          \
    X(Face, get_FileCount) X(Face, put_FileCount) X(Face, get_FileMaxRecords) X(Face, put_FileMaxRecords)          \
    X(Face, get_FileRotate) X(Face, put_FileRotate) X(Face, get_FileFormat) X(Face, put_FileFormat)
// NumSavedRecords comes before Info here, unlike their operations.
#define STORAGE_DEVICE_DELEGATES(X, Face)                                                                          \
    X(Face, NumSavedRecords) X(Face, Info) X(Face, Enabled) X(Face, Filename) X(Face, FileCount)                   \
    X(Face, FileMaxRecords) X(Face, FileRotate) X(Face, FileFormat)

#define STORAGE_DEVICES_OPERATIONS(X, Face) X(Face, Update) X(Face, get_Item) X(Face, get_Name) X(Face, get_Count)
// Count leads here although get_Count is the last slot, and Update has no delegate.
#define STORAGE_DEVICES_DELEGATES(X, Face) X(Face, Count) X(Face, Item) X(Face, Name)

// The digitizer faces carry the operations alone; the delegates, which follow the vtable pointer,
// are the LibDsa faces'.
TEST(StorageFaces, TheBoardTemperatureFacesKeepTheirSlotAndDelegateOrder)
{
    // Expanding the same list against both faces holds them to one slot order. The face is given
    // once as text and once as a type, so a copied call needs both changed.
    halqtest::ExpectSlotOrder("LibDsaBoardTemperature",
                              {BOARD_TEMPERATURE_OPERATIONS(HALQ_FACE_OPERATION, LibDsaBoardTemperature)});
    halqtest::ExpectSlotOrder("LibDigitizerBoardTemperature",
                              {BOARD_TEMPERATURE_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerBoardTemperature)});
    // The last argument is the offset at which the first delegate is expected, one pointer into
    // the object: 8 bytes on a 64-bit build, 4 on a 32-bit one.
    halqtest::ExpectMemberOrder("LibDsaBoardTemperature",
                                {BOARD_TEMPERATURE_DELEGATES(HALQ_FACE_MEMBER, LibDsaBoardTemperature)}, sizeof(void*));
}

TEST(StorageFaces, TheConfigurationFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaConfiguration",
                              {CONFIGURATION_OPERATIONS(HALQ_FACE_OPERATION, LibDsaConfiguration)});
    halqtest::ExpectSlotOrder("LibDigitizerConfiguration",
                              {CONFIGURATION_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerConfiguration)});
    halqtest::ExpectMemberOrder("LibDsaConfiguration", {CONFIGURATION_DELEGATES(HALQ_FACE_MEMBER, LibDsaConfiguration)},
                                sizeof(void*));
}

TEST(StorageFaces, TheStorageDeviceFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaStorageDevice",
                              {STORAGE_DEVICE_OPERATIONS(HALQ_FACE_OPERATION, LibDsaStorageDevice)});
    halqtest::ExpectSlotOrder("LibDigitizerStorageDevice",
                              {STORAGE_DEVICE_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerStorageDevice)});
    halqtest::ExpectMemberOrder("LibDsaStorageDevice",
                                {STORAGE_DEVICE_DELEGATES(HALQ_FACE_MEMBER, LibDsaStorageDevice)}, sizeof(void*));
    // The collection has its own pair of lists and is checked through its LibDsa face alone.
    halqtest::ExpectSlotOrder("LibDsaStorageDevices",
                              {STORAGE_DEVICES_OPERATIONS(HALQ_FACE_OPERATION, LibDsaStorageDevices)});
    halqtest::ExpectMemberOrder("LibDsaStorageDevices",
                                {STORAGE_DEVICES_DELEGATES(HALQ_FACE_MEMBER, LibDsaStorageDevices)}, sizeof(void*));
}

} // namespace
