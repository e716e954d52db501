#pragma once

// A session with recording hooks, and a client manager whose group reads answer scripted values
// or throw a scripted failure, for the tests of the session, the operation frame and group access.

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/ImpHalqInherent.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorCatalogue.h"
#include "transport/InternalException.h"

namespace halqtest {

constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }

class TestSession : public ImpHalqInherent {
public:
    TestSession() : ImpHalqInherent(std::make_unique<ImpDsaState>()) {}

    std::vector<std::string> GetSupportedCardTypes() override { return {"mfunc_1_2", "digitizer_1_3"}; }
    void RegisterDriverMessages() override
    {
        ++messageRegistrations;
        for (const CatalogueRow& row : digitizerClassMessages)
            errorStore.addMessage(row.code, row.text);
    }
    void HandleDriverSetupOption(const std::string& name, const std::string&) override
    {
        throw InternalException(code(0x8004704BU), errorStore.formatMessage(code(0x8004704BU), name));
    }
    void RegisterPathPrefixes(bool reset) override
    {
        registrations.push_back(reset);
        if (registrationFailure)
            throw *registrationFailure;
        if (queueThreadErrorOnRegistration)
            errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    }
    void ShutdownChildren() override
    {
        ++shutdowns;
        if (shutdownThrows)
            throw std::runtime_error("shutdown failed");
    }
    bool SupportsDdsData() override { return supportsDdsData; }

    int messageRegistrations = 0;
    std::vector<bool> registrations;
    std::optional<InternalException> registrationFailure;
    bool queueThreadErrorOnRegistration = false;
    int shutdowns = 0;
    bool shutdownThrows = false;
    bool supportsDdsData = false;
};

// Group reads answer `values` (one per card) unless `failure` is set, which then throws instead;
// group writes are recorded.
class ScriptedClientManager : public TableClientManager {
public:
    using TableClientManager::TableClientManager;

    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        reads.push_back({group, path});
        if (failure)
            failure();
        out = values;
    }
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override
    {
        if (failure)
            failure();
        writes.push_back({group, path, value});
    }

    struct Read {
        int32_t group;
        std::string path;
    };
    struct Write {
        int32_t group;
        std::string path;
        zure::Object value;
    };
    ValueList values;
    std::function<void()> failure;
    std::vector<Read> reads;
    std::vector<Write> writes;
};

// A file name in the temporary folder, removed when the object goes away.
class TempFile {
public:
    explicit TempFile(const std::string& stem)
        : path_(std::string(::testing::TempDir()) + stem + "_" + std::to_string(::getpid()) + ".log")
    {
        std::remove(path_.c_str());
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string read() const
    {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(read());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

private:
    std::string path_;
};

} // namespace halqtest
