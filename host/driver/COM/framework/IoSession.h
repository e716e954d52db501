#pragma once

// The I/O session of a message-based instrument, as the node's I/O operations and the driver's
// IEEE 488.2 defaults use it. This driver's instruments are reached through the instrument model
// instead, so its driver object yields no session; tests give one to check the defaults.

#include <string>

#include "COM/framework/IoOperations.h"
#include "platform/OleAuto.h"

class CHalqDsaErrorReporter;
class IInstrErrorPoller;
class IEnumFormatter;

// The session's default timeout.
inline constexpr LONG kIoDefaultTimeout = -2;

class IIoSession {
public:
    virtual HRESULT Open(const std::string& resourceDescriptor, IInstrErrorPoller* poller,
                         CHalqDsaErrorReporter* reporter, IEnumFormatter* formatter) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Write(const std::string& text, bool flush, LONG timeout) = 0;
    virtual HRESULT ReadText(std::string* text, LONG timeout) = 0;
    // The generic call the node's I/O operation rows make.
    virtual HRESULT Call(IoCall call, IoArguments& args) = 0;

protected:
    ~IIoSession() = default;
};

class IEnumFormatter {
public:
    virtual HRESULT FormatEnum(const char* enumName, LONG value, std::string* command) = 0;
    virtual HRESULT ParseEnum(const char* enumName, const std::string& command, LONG* value) = 0;
    virtual LONG GetEnumWidth(const char* enumName) = 0;

protected:
    ~IEnumFormatter() = default;
};
