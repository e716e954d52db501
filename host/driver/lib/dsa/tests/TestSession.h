#pragma once

// A session with recording hooks, and a client manager whose group reads answer scripted values
// or throw a scripted failure, for the tests of the session, the operation frame and group access.

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpHalqInherent.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorCatalogue.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace halqtest {

constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }

// The code of the driver error `call` raises, 0 when it returns; the message goes to `text`.
template <class Call>
int32_t FailureCode(Call&& call, std::string* text = nullptr)
{
    try {
        call();
    } catch (const Corvane::HalqException& e) {
        if (text)
            *text = e.message;
        return e.code;
    }
    return 0;
}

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

// A client manager over a table of URL values: reads answer the stored value or throw
// zure::BadTransfer with the URL's scripted status; every write is recorded in order (a
// multi-URL write as one entry). Group operations address group base + path.
class UrlClientManager : public TableClientManager {
public:
    using TableClientManager::TableClientManager;

    struct Put {
        TextList urls;
        ValueList values;
    };

    void getUrl(const std::string& url, zure::Object& value) override
    {
        ++readExchanges;
        gets.push_back(url);
        value = lookUp(url);
    }
    void getUrls(const TextList& urls, ValueList& out) override
    {
        if (urls.empty())
            throw zure::EmptyTransfer("empty arguments");
        ++readExchanges;
        out.clear();
        for (const std::string& url : urls) {
            gets.push_back(url);
            out.push_back(lookUp(url));
        }
    }
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        ++readExchanges;
        TextList urls;
        for (const std::string& base : getAddressGroup(group))
            urls.push_back(base + path);
        out.clear();
        for (const std::string& url : urls) {
            gets.push_back(url);
            out.push_back(lookUp(url));
        }
    }
    void putUrls(const TextList& urls, const ValueList& values) override
    {
        if (urls.empty())
            throw zure::EmptyTransfer("empty arguments");
        record(urls, values);
    }
    void putUrlsValue(const TextList& urls, const zure::Object& value) override
    {
        if (urls.empty())
            throw zure::EmptyTransfer("empty arguments");
        record(urls, ValueList(urls.size(), value));
    }
    void putUrl(const std::string& url, const zure::Object& value) override { record({url}, {value}); }
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override
    {
        TextList urls;
        for (const std::string& base : getAddressGroup(group))
            urls.push_back(base + path);
        record(urls, ValueList(urls.size(), value));
    }

    // Adds a card as connection set-up would: base, type, slot-map entry and key.
    void addCard(const std::string& base, const std::string& type, int32_t slot, int32_t inst)
    {
        cards.push_back(base);
        cardTypes[base] = type;
        cardSlotNames[base] = "slot" + std::to_string(slot) + "_" + std::to_string(inst);
        cardEntries[base] = ResourceEntry(cardSlotNames[base], static_cast<int32_t>(cards.size()) - 1, slot, inst);
        cardsByKey[slot * 100 + inst] = base;
    }

    std::map<std::string, zure::Object> values;
    std::map<std::string, int> statuses;
    // Reads of these give way to a stop of another thread (zure::Abandoned).
    std::set<std::string> abandoned;
    std::vector<std::string> gets;
    // One per getUrl, getUrls and getGroup call, as `puts` holds one entry per write exchange.
    int readExchanges = 0;
    std::vector<Put> puts;

private:
    zure::Object lookUp(const std::string& url)
    {
        if (abandoned.count(url) != 0)
            throw zure::Abandoned(false);
        if (auto status = statuses.find(url); status != statuses.end()) {
            if (status->second < 400)
                throw zure::CheckTransfer("warning during transfer", zure::BadTransfer::Codes{status->second});
            throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{status->second});
        }
        auto found = values.find(url);
        if (found == values.end())
            throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{404});
        return found->second;
    }
    void record(const TextList& urls, const ValueList& written)
    {
        for (const std::string& url : urls)
            if (auto status = statuses.find(url); status != statuses.end())
                throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{status->second});
        puts.push_back({urls, written});
        for (size_t i = 0; i < urls.size(); ++i)
            values[urls[i]] = written[i];
    }
};

// Makes a client manager of type Manager for `session`, installs it as the session's client
// manager and returns it, so a test can script it while the session owns it.
template <class Manager, class Session>
Manager* InstallClientManager(Session& session)
{
    auto manager = std::make_unique<Manager>(&session);
    Manager* installed = manager.get();
    session.clientManager = std::move(manager);
    return installed;
}

// A zure array of texts, as a directory listing answers.
inline zure::Object Listing(std::initializer_list<const char*> entries)
{
    zure::Object listing;
    listing.resize(entries.size());
    size_t i = 0;
    for (const char* entry : entries)
        listing[i++] = zure::Object(entry);
    return listing;
}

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
