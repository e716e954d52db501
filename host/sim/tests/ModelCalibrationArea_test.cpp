/*
 * Exercises the calibration commands of the built-in card models directly on a Card, with no HTTP
 * between. The helpers read a path, expect status 200 and hand back the value; the tests take a
 * self calibration through its status codes, save and clear adjustments, and offer the factory
 * password in right and wrong forms. Each test builds its own Card, yet inside a test the order
 * counts, because every expectation rests on the state the earlier calls left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>
#include <string>

#include "sim/Card.h"
#include "sim/CardModel.h"

using namespace std::chrono_literals;
using halqsim::Card;
using halqsim::CardAnswer;
using halqsim::CardModel;

namespace {

zure::Object read(Card& card, const std::string& path) {
    CardAnswer answer = card.get(path);
    EXPECT_EQ(answer.status, 200) << path << ": " << answer.text;
    return answer.value;
}

long long code(Card& card, const std::string& type) {
    return read(card, type + "/calibration/self/status")["code"].toInt64();
}

struct Model {
    const char* name;
    const char* type;
    std::vector<std::string> references;
};
const Model models[] = {{"digitizer", "digitizer_1_3", {"REF1/", "REF2/"}},
                        {"digitizer2", "digitizer_1_3", {"REF1/", "REF2/"}},
                        {"mfunc", "mfunc_1_2", {"REF1/"}}};

TEST(CardCalibration, EveryModelRunsASelfCalibrationAfterInit) {
    for (const Model& model : models) {
        SCOPED_TRACE(model.name);
        const std::string type = model.type;
        Card card("slot1_1", CardModel::builtin(model.name));
        EXPECT_EQ(code(card, type), 1000);
        EXPECT_EQ(read(card, type + "/calibration/self/status")["message"], zure::Object(""));
        // An hour outlasts the test, so the run started next is still found running and reads
        // 1001.
        card.setSelfCalibration(1h, false);
        ASSERT_EQ(card.put(type + "/calibration/self/init", zure::Object()).status, 200);
        EXPECT_EQ(code(card, type), 1001);
        // A new setting reaches the run already under way: with its time cut to 0 ms it is over at
        // the next read, and the flag picks the code it ends with, 1003 for true and 1002 for
        // false.
        card.setSelfCalibration(0ms, true);
        EXPECT_EQ(code(card, type), 1003) << "the run's time counts from its init";
        card.setSelfCalibration(0ms, false);
        EXPECT_EQ(code(card, type), 1002);
        ASSERT_EQ(card.put("common/reset", zure::Object(1)).status, 200);
        EXPECT_EQ(code(card, type), 1000) << "a reset ends the run";

        zure::Object listing = read(card, type + "/calibration/internal_references/");
        // Must be an ASSERT: the loop below indexes the listing by the expected count.
        ASSERT_EQ(listing.elements().size(), model.references.size());
        for (std::size_t i = 0; i < model.references.size(); ++i)
            EXPECT_EQ(listing.elements()[i], zure::Object(model.references[i]));
        EXPECT_EQ(read(card, type + "/calibration/internal_references/REF1/amplitude").kind(), zure::Object::real);
    }
}

TEST(CardCalibration, SaveAndClearSetIsSaved) {
    Card card("slot1_1", CardModel::builtin("digitizer"));
    for (const std::string area : {"self", "full"}) {
        SCOPED_TRACE(area);
        const std::string base = "digitizer_1_3/calibration/" + area + "/adjustments/";
        ASSERT_EQ(card.put(base + "save", zure::Object()).status, 200);
        EXPECT_EQ(read(card, base + "is_saved"), zure::Object(true));
        ASSERT_EQ(card.put(base + "clear_saved", zure::Object()).status, 200);
        EXPECT_EQ(read(card, base + "is_saved"), zure::Object(false));
    }
}

TEST(CardCalibration, FactoryReplaceTakesOnlyThePasswordSet) {
    Card card("slot1_1", CardModel::builtin("mfunc"));
    const std::string replace = "mfunc_1_2/calibration/full/adjustments/factory/replace";
    const std::string password = "set-" + std::to_string(reinterpret_cast<std::uintptr_t>(&card));
    struct Row {
        bool set;
        zure::Object value;
        int status;
    };
    // With no password set even an empty text is refused, so "unset" is not the same as "empty".
    // With one set, a longer text that begins with it and a value of another kind are refused too;
    // the last row alone matches exactly.
    const Row rows[] = {{false, zure::Object(""), 202},          {false, zure::Object(password), 202},
                        {true, zure::Object(password + "x"), 202}, {true, zure::Object(1), 202},
                        {true, zure::Object(password), 200}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        card.setFactoryPassword(rows[i].set ? std::optional<std::string>(password) : std::nullopt);
        const CardAnswer answer = card.put(replace, rows[i].value);
        EXPECT_EQ(answer.status, rows[i].status);
        // Each refused row reads back the one entry it queued. The last row therefore finds code
        // 0, which also shows that the four rows before it left nothing behind.
        zure::Object queued = read(card, "common/error_queue/next_entry");
        if (rows[i].status == 200) {
            EXPECT_EQ(queued["error_code"], zure::Object(0));
            continue;
        }
        EXPECT_EQ(queued["error_code"], zure::Object(halqsim::kFactoryPasswordError));
        const std::string text = queued["args"].elements().at(0).stringRef();
        EXPECT_EQ(text, "PUT " + replace + ": the factory password was refused");
    }
}

}  // namespace
