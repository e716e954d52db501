#pragma once

// One storage device of one module, on which the module logs acquired records into data files by
// itself: its logging settings, its saved-record count, its information report and the custom
// attributes the module adds to every data file. Every operation is one request on the device's
// own address ("<card>common/storage/devices/<entry>/"); the driver keeps none of the values.

#include <cstdint>
#include <string>

#include "dsa/session/ModelTables.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

// The device's members in slot order, as four tables: the delegates of Info and NumSavedRecords
// sit in the other order than their operations. GetCustomAttributes is the lenient report of
// "custom_attributes", Info the strict report of "info"; after an accepted write of Enabled,
// UpdateFlushRecords runs in the same frame.
#define HALQ_STORAGE_DEVICE_ATTRIBUTES(METHOD, PROPERTY, C)                                                        \
    METHOD(C, SetCustomAttribute, ((std::string, attribute))((std::string, value)), BODY, ())                      \
    METHOD(C, GetCustomAttributes, ((std::string&, attributes)), BODY, ())                                         \
    METHOD(C, RemoveCustomAttribute, ((std::string, attribute)), BODY, ())                                         \
    METHOD(C, RemoveAllCustomAttributes, , BODY, ())
#define HALQ_STORAGE_DEVICE_INFO(METHOD, PROPERTY, C) PROPERTY(C, Info, std::string, std::string, RO, BODY, ())
#define HALQ_STORAGE_DEVICE_SAVED_RECORDS(METHOD, PROPERTY, C)                                                     \
    PROPERTY(C, NumSavedRecords, int64_t, int64_t, RO, GROUP, ("num_saved_records", model::Member))
#define HALQ_STORAGE_DEVICE_LOGGING(METHOD, PROPERTY, C)                                                           \
    PROPERTY(C, Enabled, bool, bool, RW, BODY, ())                                                                 \
    PROPERTY(C, Filename, std::string, std::string, RW, GROUP, ("filename", model::Member))                        \
    PROPERTY(C, FileCount, int32_t, int32_t, RW, GROUP, ("file_count", model::Member))                             \
    PROPERTY(C, FileMaxRecords, int32_t, int32_t, RW, GROUP, ("file_max_records", model::Member))                  \
    PROPERTY(C, FileRotate, bool, bool, RW, GROUP, ("file_rotate", model::Member))                                 \
    PROPERTY(C, FileFormat, std::string, std::string, RW, GROUP, ("format", model::Member))

// Each use over the four tables in slot order.
#define HALQ_STORAGE_DEVICE_EACH(USE, ...)                                                                         \
    USE(HALQ_STORAGE_DEVICE_ATTRIBUTES, __VA_ARGS__)                                                               \
    USE(HALQ_STORAGE_DEVICE_INFO, __VA_ARGS__)                                                                     \
    USE(HALQ_STORAGE_DEVICE_SAVED_RECORDS, __VA_ARGS__)                                                            \
    USE(HALQ_STORAGE_DEVICE_LOGGING, __VA_ARGS__)

class LibDigitizerStorageDevice {
public:
    LibDigitizerStorageDevice() = default;
    virtual ~LibDigitizerStorageDevice() = default;
    LibDigitizerStorageDevice(const LibDigitizerStorageDevice&) = delete;
    LibDigitizerStorageDevice& operator=(const LibDigitizerStorageDevice&) = delete;

    HALQ_STORAGE_DEVICE_EACH(HALQ_MODEL_PURE, DIGITIZER)
};

class LibDsaStorageDevice {
public:
    LibDsaStorageDevice() = default;
    virtual ~LibDsaStorageDevice() = default;
    LibDsaStorageDevice(const LibDsaStorageDevice&) = delete;
    LibDsaStorageDevice& operator=(const LibDsaStorageDevice&) = delete;

    HALQ_STORAGE_DEVICE_EACH(HALQ_MODEL_PURE, DSA)

    HALQ_MODEL_DELEGATES(HALQ_STORAGE_DEVICE_SAVED_RECORDS, DSA, LibDsaStorageDevice)
    HALQ_MODEL_DELEGATES(HALQ_STORAGE_DEVICE_INFO, DSA, LibDsaStorageDevice)
    HALQ_MODEL_DELEGATES(HALQ_STORAGE_DEVICE_LOGGING, DSA, LibDsaStorageDevice)
};

// How a JSON report treats a reply that is not an object: skipped, or a failure.
enum class JsonReportForm { Lenient, Strict };

// The replies (objects whose members are texts) as one JSON object text on one line, members in
// the replies' own order (ascending byte order of their names), a later reply's member replacing
// an earlier one of the same name. Members are set by their exact names ("a/b" and "{0}" are names
// like any other), each malformed UTF-8 sequence of a name or text replaced by U+FFFD. A reply that
// is not an object: skipped (Lenient) or zure::BadAccess (Strict); a member that is not a text:
// zure::BadConversion.
std::string JsonReportOf(const ValueList& replies, JsonReportForm form);

class ImpDigitizerStorageDevice : public LibDigitizerStorageDevice {
public:
    HALQ_STORAGE_DEVICE_EACH(HALQ_MODEL_OVERRIDES, DIGITIZER)

    // No trace, no connection check, no translation: failures reach the caller.
    virtual std::string GetName() const { return name; }
    virtual std::string GetDeviceName() const { return deviceName; }
    virtual std::string GetPathPrefix() const { return pathPrefix; }
    virtual bool IsEnabled();
    // Re-evaluates the instrument's record flushing; the embedding object knows the root.
    virtual void UpdateFlushRecords() = 0;

    // {pathPrefix}, registered by the constructor; it lasts until the client manager's reset.
    int32_t addressGroup = -1;
    ImpHalqInherent* const root;
    // The card number, "!" and the listed entry ("101!SD0").
    const std::string name;
    // The entry alone ("SD0").
    const std::string deviceName;
    // The card's collection address, the entry and "/".
    const std::string pathPrefix;

protected:
    ImpDigitizerStorageDevice(ImpHalqInherent* session, std::string deviceFullName, std::string path);
};

class ImpDsaStorageDevice : public LibDsaStorageDevice, public ImpDigitizerStorageDevice {
public:
    ImpDsaStorageDevice(ImpHalqInherent* session, std::string deviceFullName, std::string path);

    HALQ_STORAGE_DEVICE_EACH(HALQ_MODEL_FACADE, ImpDigitizerStorageDevice)

    // ImpDsa::UpdateFlushRecords.
    void UpdateFlushRecords() override;
};
