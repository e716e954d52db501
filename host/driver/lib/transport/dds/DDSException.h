#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

// Failures inside the DDS transport. The client manager translates every one of them before it
// leaves a manager operation.
class DDSException : public std::exception {
public:
    explicit DDSException(std::string text, int32_t errorCode = 0) : message(std::move(text)), code(errorCode) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    int32_t code = 0;
};

// A module node answered with an Error value.
class DDSRemoteException : public DDSException {
public:
    DDSRemoteException(std::string text, int32_t errorCode) : DDSException(std::move(text), errorCode) {}
};

// Too few replies arrived in time; `silent` names the nodes whose reply did not come.
class DDSTimeoutException : public DDSException {
public:
    explicit DDSTimeoutException(std::vector<std::string> nodes = {})
        : DDSException("Timeout", -1), silent(std::move(nodes))
    {
    }

    std::vector<std::string> silent;
};

// A reply value of a kind the caller cannot use.
class DDSTypeException : public DDSException {
public:
    explicit DDSTypeException(const std::string& kindName) : DDSException("Expected String but got " + kindName) {}
};
