#pragma once

// The fixture of a model object on an address group of two modules, run from its property rows,
// with the checks every such object passes: each write reaches both modules in one request and
// reads back, each failing read reply becomes its driver error and leaves the caller's variable as
// it was, and without a connection every call is refused after its trace line, sending nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"

namespace halqtest {

class TwoModuleRowFixture : public PropertyRowFixture<> {
protected:
    // `first` and `second`: the object's address on each module, ending in "/".
    TwoModuleRowFixture(const std::string& logStem, std::string first, std::string second)
        : PropertyRowFixture(logStem), card1(std::move(first)), card2(std::move(second))
    {
        session.state->initialized = true;
        group = clients->addAddressGroup({card1, card2});
    }

    // What each module answers for `path`, below the object's address.
    void Answer(const std::string& path, const zure::Object& first, const zure::Object& second)
    {
        clients->values[card1 + path] = first;
        clients->values[card2 + path] = second;
    }

    // A read-only row reads what both modules answer; every other row writes its sample first.
    void ExpectEveryRowWritesBothModulesAndReadsBack()
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            const PropertyRow& row = rows[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
            clients->puts.clear();
            const size_t tracesBefore = log.traces().size();

            if (row.readOnly) {
                Answer(row.path, row.sample, row.sample);
            } else {
                EXPECT_EQ(row.put(), 0);
                ASSERT_EQ(clients->puts.size(), 1u);
                EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + row.path, card2 + row.path}));
                EXPECT_TRUE(clients->puts[0].values[0] == row.sample) << clients->puts[0].values[0].kindName();
            }

            zure::Object read;
            EXPECT_EQ(row.get(read), 0);
            EXPECT_TRUE(read == row.sample);

            const std::vector<std::string> traces = log.traces();
            ASSERT_EQ(traces.size(), tracesBefore + (row.readOnly ? 1 : 2));
            if (!row.readOnly) {
                EXPECT_EQ(traces[tracesBefore], row.putTrace);
            }
            EXPECT_EQ(traces.back(), row.getTrace);
        }
    }

    // For each failing reply, every row's read raises its driver error and leaves the caller's
    // variable as it was.
    void ExpectReadFailuresLeaveTheValue()
    {
        struct ReadFailure {
            const char* cause;
            // Status of card 2's URL; 0: card 2 answers another value; -1: both answer a text.
            int status;
            int32_t expected;
            // "%s" stands for the key; "" accepts any text.
            std::string message;
        };
        const std::vector<ReadFailure> failures = {
            {"404", 404, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
            {"405", 405, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
            {"500", 500, code(0x80044001U), "A network error has occurred: error during transfer (500)."},
            {"503", 503, code(0x80044001U), "A network error has occurred: error during transfer (503)."},
            {"warning 201", 201, code(0x80047001U),
             "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
            {"warning 202", 202, code(0x80047001U),
             "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
            {"modules differ", 0, code(0x80044050U), "Virtual instrument not consistent across slots."},
            {"wrong kind", -1, code(0x80044000U), ""},
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            const PropertyRow& row = rows[i];
            for (size_t f = 0; f < failures.size(); ++f) {
                const ReadFailure& failure = failures[f];
                SCOPED_TRACE(row.name + " failure " + std::to_string(f) + " " + failure.cause);
                clients->statuses.clear();
                Answer(row.path, row.sample, failure.status == 0 ? row.other : row.sample);
                if (failure.status > 0)
                    clients->statuses[card2 + row.path] = failure.status;
                if (failure.status < 0)
                    Answer(row.path, zure::Object("text"), zure::Object("text"));

                zure::Object read;
                const Corvane::HalqException e = halqtest::failure([&] { return row.get(read); });
                EXPECT_EQ(e.code, failure.expected);
                const std::string message = MessageFor(failure.message, row.key);
                if (!message.empty()) {
                    EXPECT_EQ(e.message, message);
                }
                EXPECT_FALSE(read == row.sample);
            }
        }
    }

    // Every row's put (a read-only row has none) and get.
    std::vector<std::function<int32_t()>> RowCalls() const
    {
        std::vector<std::function<int32_t()>> calls;
        for (const PropertyRow& row : rows) {
            if (!row.readOnly)
                calls.push_back(row.put);
            calls.push_back([&row] {
                zure::Object read;
                return row.get(read);
            });
        }
        return calls;
    }

    void ExpectRefusedWithoutAConnection(const std::vector<std::function<int32_t()>>& calls)
    {
        session.state->initialized = false;
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            const size_t tracesBefore = log.traces().size();
            EXPECT_EQ(halqtest::failure(calls[i]).code, code(0x8004701DU));
            EXPECT_EQ(log.traces().size(), tracesBefore + 1);
        }
        EXPECT_TRUE(clients->puts.empty());
        EXPECT_TRUE(clients->gets.empty());
    }

    std::string card1;
    std::string card2;
    int32_t group = -1;
    std::vector<PropertyRow> rows;
};

} // namespace halqtest
