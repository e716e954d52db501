#pragma once

// The storage devices of the modules: the driver object's storage interface (whose Devices works
// at any time) and device collection, and the interface of the device objects. Six device
// properties answer from each object's own store while simulating; Info and NumSavedRecords answer
// a fixed value; the custom-attribute methods always reach the model.

#include "COM/framework/MemberTables.h"

// GetCustomAttributes's Attributes is [in,out]: checked, neither read nor cleared, replaced by the
// body.
#define HALQ_DSA_IHalqDsaDevice(M)                                \
    M(SetCustomAttribute, (BSTR Name, BSTR Value), (Name, Value)) \
    M(RemoveCustomAttribute, (BSTR Name), (Name))                 \
    M(RemoveAllCustomAttributes, (), ())                          \
    M(GetCustomAttributes, (BSTR* Attributes), (Attributes))      \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                    \
    M(put_Enabled, (VARIANT_BOOL val), (val))                     \
    M(get_Info, (BSTR* val), (val))                               \
    M(get_NumSavedRecords, (LONGLONG* val), (val))                \
    M(get_Filename, (BSTR* val), (val))                           \
    M(put_Filename, (BSTR val), (val))                            \
    M(get_FileCount, (LONG* val), (val))                          \
    M(put_FileCount, (LONG val), (val))                           \
    M(get_FileMaxRecords, (LONG* val), (val))                     \
    M(put_FileMaxRecords, (LONG val), (val))                      \
    M(get_FileRotate, (VARIANT_BOOL* val), (val))                 \
    M(put_FileRotate, (VARIANT_BOOL val), (val))                  \
    M(get_FileFormat, (BSTR* val), (val))                         \
    M(put_FileFormat, (BSTR val), (val))
#define HALQ_CELLS_IHalqDsaDevice(C)
HALQ_DSA_INTERFACE(IHalqDsaDevice, IUnknown)

#define HALQ_DSA_IHalqDsaStorageDevices(M)                      \
    M(Update, (), ())                                           \
    M(get_Count, (LONG* val), (val))                            \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))          \
    M(get_Item, (BSTR Name, IHalqDsaDevice** val), (Name, val))
#define HALQ_CELLS_IHalqDsaStorageDevices(C)
HALQ_DSA_INTERFACE(IHalqDsaStorageDevices, IUnknown)

#define HALQ_DSA_IHalqDsaStorage(M) M(get_Devices, (IHalqDsaStorageDevices** val), (val))
#define HALQ_CELLS_IHalqDsaStorage(C)
HALQ_DSA_INTERFACE(IHalqDsaStorage, IUnknown)

// Storage and the collection are the driver object's layers; the device objects' class expands its
// own table.
HALQ_WRAPPERS(IHalqDsaStorageDevices)
HALQ_WRAPPERS(IHalqDsaStorage)
HALQ_DESCRIPTORS(IHalqDsaDevice)
HALQ_DESCRIPTORS(IHalqDsaStorageDevices)
HALQ_DESCRIPTORS(IHalqDsaStorage)
