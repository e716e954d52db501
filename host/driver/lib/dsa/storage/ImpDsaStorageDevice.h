#pragma once

// One storage device of one module, on which the module logs acquired records into data files by
// itself: its logging settings, its saved-record count, its information report and the custom
// attributes the module adds to every data file. Every operation is one request on the device's
// own address ("<card>common/storage/devices/<entry>/"); the driver keeps none of the values.

#include <cstdint>
#include <string>

#include "dsa/session/PropertyDelegate.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

class LibDigitizerStorageDevice {
public:
    LibDigitizerStorageDevice() = default;
    virtual ~LibDigitizerStorageDevice() = default;
    LibDigitizerStorageDevice(const LibDigitizerStorageDevice&) = delete;
    LibDigitizerStorageDevice& operator=(const LibDigitizerStorageDevice&) = delete;

    virtual int32_t SetCustomAttribute(std::string name, std::string value) = 0;
    virtual int32_t GetCustomAttributes(std::string& attributes) = 0;
    virtual int32_t RemoveCustomAttribute(std::string name) = 0;
    virtual int32_t RemoveAllCustomAttributes() = 0;
    virtual int32_t get_Info(std::string& info) = 0;
    virtual int32_t get_NumSavedRecords(int64_t& value) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Filename(std::string& value) = 0;
    virtual int32_t put_Filename(std::string value) = 0;
    virtual int32_t get_FileCount(int32_t& value) = 0;
    virtual int32_t put_FileCount(int32_t value) = 0;
    virtual int32_t get_FileMaxRecords(int32_t& value) = 0;
    virtual int32_t put_FileMaxRecords(int32_t value) = 0;
    virtual int32_t get_FileRotate(bool& value) = 0;
    virtual int32_t put_FileRotate(bool value) = 0;
    virtual int32_t get_FileFormat(std::string& value) = 0;
    virtual int32_t put_FileFormat(std::string value) = 0;
};

class LibDsaStorageDevice {
public:
    LibDsaStorageDevice() = default;
    virtual ~LibDsaStorageDevice() = default;
    LibDsaStorageDevice(const LibDsaStorageDevice&) = delete;
    LibDsaStorageDevice& operator=(const LibDsaStorageDevice&) = delete;

    virtual int32_t SetCustomAttribute(std::string name, std::string value) = 0;
    virtual int32_t GetCustomAttributes(std::string& attributes) = 0;
    virtual int32_t RemoveCustomAttribute(std::string name) = 0;
    virtual int32_t RemoveAllCustomAttributes() = 0;
    virtual int32_t get_Info(std::string& info) = 0;
    virtual int32_t get_NumSavedRecords(int64_t& value) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Filename(std::string& value) = 0;
    virtual int32_t put_Filename(std::string value) = 0;
    virtual int32_t get_FileCount(int32_t& value) = 0;
    virtual int32_t put_FileCount(int32_t value) = 0;
    virtual int32_t get_FileMaxRecords(int32_t& value) = 0;
    virtual int32_t put_FileMaxRecords(int32_t value) = 0;
    virtual int32_t get_FileRotate(bool& value) = 0;
    virtual int32_t put_FileRotate(bool value) = 0;
    virtual int32_t get_FileFormat(std::string& value) = 0;
    virtual int32_t put_FileFormat(std::string value) = 0;

    PropertyDelegate<LibDsaStorageDevice, int64_t> NumSavedRecords;
    PropertyDelegate<LibDsaStorageDevice, std::string> Info;
    PropertyDelegate<LibDsaStorageDevice, bool> Enabled;
    PropertyDelegate<LibDsaStorageDevice, std::string> Filename;
    PropertyDelegate<LibDsaStorageDevice, int32_t> FileCount;
    PropertyDelegate<LibDsaStorageDevice, int32_t> FileMaxRecords;
    PropertyDelegate<LibDsaStorageDevice, bool> FileRotate;
    PropertyDelegate<LibDsaStorageDevice, std::string> FileFormat;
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
    int32_t SetCustomAttribute(std::string name, std::string value) override;
    // The lenient report of "custom_attributes".
    int32_t GetCustomAttributes(std::string& attributes) override;
    int32_t RemoveCustomAttribute(std::string name) override;
    int32_t RemoveAllCustomAttributes() override;
    // The strict report of "info".
    int32_t get_Info(std::string& info) override;
    int32_t get_NumSavedRecords(int64_t& value) override;
    int32_t get_Enabled(bool& value) override;
    // After an accepted write, UpdateFlushRecords runs in the same frame.
    int32_t put_Enabled(bool value) override;
    int32_t get_Filename(std::string& value) override;
    int32_t put_Filename(std::string value) override;
    int32_t get_FileCount(int32_t& value) override;
    int32_t put_FileCount(int32_t value) override;
    int32_t get_FileMaxRecords(int32_t& value) override;
    int32_t put_FileMaxRecords(int32_t value) override;
    int32_t get_FileRotate(bool& value) override;
    int32_t put_FileRotate(bool value) override;
    int32_t get_FileFormat(std::string& value) override;
    int32_t put_FileFormat(std::string value) override;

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

    int32_t SetCustomAttribute(std::string name, std::string value) override;
    int32_t GetCustomAttributes(std::string& attributes) override;
    int32_t RemoveCustomAttribute(std::string name) override;
    int32_t RemoveAllCustomAttributes() override;
    int32_t get_Info(std::string& info) override;
    int32_t get_NumSavedRecords(int64_t& value) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Filename(std::string& value) override;
    int32_t put_Filename(std::string value) override;
    int32_t get_FileCount(int32_t& value) override;
    int32_t put_FileCount(int32_t value) override;
    int32_t get_FileMaxRecords(int32_t& value) override;
    int32_t put_FileMaxRecords(int32_t value) override;
    int32_t get_FileRotate(bool& value) override;
    int32_t put_FileRotate(bool value) override;
    int32_t get_FileFormat(std::string& value) override;
    int32_t put_FileFormat(std::string value) override;

    // ImpDsa::UpdateFlushRecords.
    void UpdateFlushRecords() override;
};
