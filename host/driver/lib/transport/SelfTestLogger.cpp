/*
 * One mutex serialises opening, closing and querying the log file, and replacing the error store
 * that is passed along at each open.
 */
#include "transport/SelfTestLogger.h"

SelfTestLogger::SelfTestLogger(const ErrorStore* errors) : owner(errors) {}

SelfTestLogger::~SelfTestLogger()
{
    // An exception leaving a destructor would terminate the program, so a failed close is dropped
    // here; call close() beforehand to see it.
    try {
        close();
    } catch (...) {
    }
}

void SelfTestLogger::setErrorStore(const ErrorStore* errors)
{
    std::lock_guard<std::mutex> lock(mutex);
    owner = errors;
}

void SelfTestLogger::openFile(const std::string& name, std::string_view mode)
{
    std::lock_guard<std::mutex> lock(mutex);
    file.open(owner, name, mode);
}

void SelfTestLogger::close()
{
    std::lock_guard<std::mutex> lock(mutex);
    file.close();
}

bool SelfTestLogger::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return file.isOpen();
}
