#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "transport/FunctionLogger.h"

class ErrorStore;

// The session's self-test log: opened and closed like the function log; nothing writes to it yet.
class SelfTestLogger {
public:
    // `errors` formats the logger's own failures; it may be null (the built-in texts are used).
    explicit SelfTestLogger(const ErrorStore* errors = nullptr);
    ~SelfTestLogger();
    SelfTestLogger(const SelfTestLogger&) = delete;
    SelfTestLogger& operator=(const SelfTestLogger&) = delete;

    void setErrorStore(const ErrorStore* errors);

    // Same modes and failures as FunctionLogger::openFile.
    void openFile(const std::string& name, std::string_view mode);
    void close();
    bool isOpen() const;

private:
    mutable std::mutex mutex;
    const ErrorStore* owner;
    LogFile file;
};
