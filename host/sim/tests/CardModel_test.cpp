/*
 * Checks how a JSON card description becomes a CardModel and how a Card built from it answers
 * reads and writes. The model tests cover brace expansion, the merging of several parts and the
 * refusal of malformed input. The card tests run a small description through listings, typed
 * writes, fan-out through ALL, invalidation lists and record writes. Most cases are rows of a
 * table, and SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/Card.h"
#include "sim/CardModel.h"
#include "sim/ModelAreas.h"

using halqsim::Card;
using halqsim::CardAnswer;
using halqsim::CardModel;
using halqsim::PathRole;

namespace {

// Builds an expected listing; whole arrays are compared, so the order of the items matters. For an
// empty list the resize is the only step that touches the object.
zure::Object strings(std::initializer_list<const char*> items) {
    zure::Object array;
    array.resize(0);
    std::size_t i = 0;
    for (const char* item : items) array[i++] = zure::Object(item);
    return array;
}

// Small enough to work out by hand: "a/{X,Y}/{p,q}" stands for four paths, while "r" exists under
// X alone, which gives the fan-out over "a/" an uneven member to deal with. "{card}" is filled in
// when a Card is built, not by the model.
const char kModel[] = R"({
  "type": "test_1_0",
  "values": {
    "a/{X,Y}/{p,q}": 1,
    "a/X/r": 2.0,
    "a-b": "{card}-id",
    "list": [1, 2.5, "s", null, true],
    "obj": {"k": false}
  },
  "commands": ["go"],
  "reports": {"rep": "text"},
  "noCache": ["a/{X,Y}/p"],
  "invalidate": {"a/X/r": ["..", "/other"]},
  "fanout": ["a/"]
})";

// Number kinds must survive parsing: 1 becomes an integer and 2.0 a real, and later writes are
// checked against that kind.
TEST(CardModel, JsonDescriptionKeepsKindsAndExpandsBraces) {
    CardModel model = CardModel::fromJson(kModel);
    EXPECT_EQ(model.type(), "test_1_0");
    const auto& paths = model.paths();
    for (const char* path : {"a/X/p", "a/X/q", "a/Y/p", "a/Y/q"}) {
        SCOPED_TRACE(path);
        // Stops the test before paths.at would throw on a missing path.
        ASSERT_EQ(paths.count(path), 1u);
        EXPECT_EQ(paths.at(path).value, zure::Object(1));
    }
    EXPECT_EQ(paths.at("a/X/r").value.kind(), zure::Object::real);
    EXPECT_TRUE(paths.at("a/Y/p").noCache);
    // The noCache pattern "a/{X,Y}/p" expands like a value path and must leave the q entries
    // alone.
    EXPECT_FALSE(paths.at("a/Y/q").noCache);
    // The model keeps invalidation entries as written; ".." is not resolved here.
    EXPECT_EQ(paths.at("a/X/r").invalidate, (std::vector<std::string>{"..", "/other"}));
    zure::Object list;
    list[0] = zure::Object(1);
    list[1] = zure::Object(2.5);
    list[2] = zure::Object("s");
    list[3] = zure::Object();
    list[4] = zure::Object(true);
    EXPECT_EQ(paths.at("list").value, list);
    EXPECT_EQ(paths.at("obj").value.at("k"), zure::Object(false));
    EXPECT_EQ(paths.at("go").role, PathRole::Command);
    EXPECT_EQ(paths.at("rep").role, PathRole::Report);
}

// Just the first part has to carry the type, and an empty object is a valid part. Sections of the
// same name are joined, so both "go" and "stop" end up as commands.
TEST(CardModel, PartsMergeTheirSectionsAndRefuseAPathDeclaredTwice) {
    CardModel model = CardModel::fromJsonParts({
        R"({"type": "t", "values": {"a": 1}, "commands": ["go"], "noCache": ["a"]})",
        R"({"values": {"b/{X,Y}": 2.0}, "commands": ["stop"], "noCache": ["b/X"], "fanout": ["b/"]})",
        "{}",
    });
    const auto& paths = model.paths();
    EXPECT_EQ(paths.at("a").value, zure::Object(1));
    EXPECT_EQ(paths.at("b/Y").value, zure::Object(2.0));
    EXPECT_EQ(paths.at("stop").role, PathRole::Command);
    EXPECT_TRUE(paths.at("a").noCache);
    // The second part marks "b/X" although it declares it as "b/{X,Y}": noCache is matched against
    // the expanded paths.
    EXPECT_TRUE(paths.at("b/X").noCache);
    EXPECT_EQ(model.fanouts(), (std::vector<std::string>{"b/"}));

    // After the doubled path come two different types, a part that is not an object, a section
    // that is an array in one part and an object in the other, and no parts at all.
    const std::vector<std::string> rows[] = {
        {R"({"type": "t", "values": {"a": 1}})", R"({"values": {"a": 2}})"},  // two parts claim one path
        {R"({"type": "t"})", R"({"type": "u"})"},
        {R"({"type": "t"})", "[]"},
        {R"({"type": "t", "commands": ["go"]})", R"({"commands": {"go": 1}})"},
        {},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_THROW(CardModel::fromJsonParts(rows[i]), std::invalid_argument);
    }
    halqsim::ModelShape shape{halqsim::ModelShape::Kind::Digitizer, "d_1", {"CH1", "CH2"}};
    // The channel placeholder becomes a brace list rather than separate texts; the model's own
    // brace expansion then makes one path per channel.
    EXPECT_EQ(halqsim::expandModelText("@TYPE@/channels/@CH@/x", shape), "d_1/channels/{CH1,CH2}/x");
}

// Each row breaks one rule of the description, and the exception type is what gets checked. The
// noCache row shows that a flag on an undeclared path is an error, and the fanout row that a
// fan-out directory needs its trailing slash.
TEST(CardModel, BadDescriptionsAreRefusedWithTheirReason) {
    const char* rows[] = {
        "not json",
        "[]",
        R"({"values": {}})",                                  // no type
        R"({"type": "a/b"})",
        R"({"type": "t", "values": {"x/": 1}})",             // a value path cannot be a directory
        R"({"type": "t", "values": {"/x": 1}})",
        R"({"type": "t", "values": {"x//y": 1}})",
        R"({"type": "t", "noCache": ["missing"]})",
        R"({"type": "t", "reports": {"r": 1}})",
        R"({"type": "t", "fanout": ["dir"]})",
        R"({"type": "t", "commands": "go"})",
        R"({"type": "t", "records": ["r"]})",
        R"({"type": "t", "records": {"r": []}})",                  // a record names its members
        R"({"type": "t", "records": {"r": ["a/b"]}})",             // members are siblings
        R"({"type": "t", "records": {"r": "a"}})",
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i]);
        EXPECT_THROW(CardModel::fromJson(rows[i]), std::invalid_argument);
    }
    EXPECT_THROW(CardModel::builtin("scope"), std::invalid_argument);
    // Comparing addresses shows that the short name and the type name lead to one shared model
    // object, not to two equal copies.
    EXPECT_EQ(&CardModel::builtin("digitizer"), &CardModel::builtin("digitizer_1_3"));
    EXPECT_EQ(CardModel::builtin("mfunc").type(), "mfunc_1_2");
}

// Directories carry a trailing slash and sort with it, which puts "a-b" before "a/". ALL/ comes
// last, after the real children, and its own listing has "r" although only X does.
TEST(Card, DirectoriesListChildrenAndFanOutAddsAll) {
    Card card("slot3_2", CardModel::fromJson(kModel));
    struct Row {
        const char* path;
        int status;
        zure::Object listing;
    } rows[] = {
        {"", 200, strings({"a-b", "a/", "go", "list", "obj", "rep"})},
        {"a/", 200, strings({"X/", "Y/", "ALL/"})},
        {"a/X/", 200, strings({"p", "q", "r"})},
        {"a/ALL/", 200, strings({"p", "q", "r"})},
        {"a/Z/", 404, zure::Object()},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": '" << rows[i].path << "'");
        CardAnswer answer = card.get(rows[i].path);
        EXPECT_EQ(answer.status, rows[i].status);
        if (rows[i].status == 200) {
            EXPECT_EQ(answer.value, rows[i].listing);
        }
    }
    // The card's name has replaced "{card}" in the stored value.
    EXPECT_EQ(card.get("a-b").value, zure::Object("slot3_2-id"));
}

// The rows run in order on one card, so the reads after the loop show what the accepted writes
// left. A wrong kind gives 400, a known path that cannot be written 405 and an unknown one 404.
TEST(Card, WritesKeepKindsAndReportInvalidations) {
    Card card("c", CardModel::fromJson(kModel));
    struct Row {
        const char* path;
        zure::Object value;
        int status;
    } rows[] = {
        {"a/X/p", zure::Object(5), 200},
        {"a/X/p", zure::Object(5.0), 400},
        {"a/X/r", zure::Object(5), 400},
        {"list", zure::Object(1), 400},
        {"go", zure::Object(), 200},
        {"go", zure::Object("any kind"), 200},
        {"rep", zure::Object("text"), 405},
        {"a/", zure::Object(1), 405},
        {"nothing", zure::Object(1), 404},
        {"a/ALL/r", zure::Object(1.5), 200},  // only X has r: the fan-out writes what exists
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].path);
        EXPECT_EQ(card.put(rows[i].path, rows[i].value).status, rows[i].status);
    }
    zure::Object value;
    ASSERT_TRUE(card.value("a/X/p", value));
    // The 5.0 of the second row was refused, so the integer written by the first row is still
    // there.
    EXPECT_EQ(value, zure::Object(5));
    ASSERT_TRUE(card.value("a/X/r", value));
    EXPECT_EQ(value, zure::Object(1.5));
    EXPECT_EQ(card.get("go").status, 405);
    EXPECT_EQ(card.get("rep").text, "text");
    EXPECT_TRUE(card.get("rep").noCache);

    // Names are relative to the directory of the written path. The declared entries come first,
    // then the fan-out entry whose common value may have changed: from "a/X/", "../ALL/r" is
    // "a/ALL/r".
    EXPECT_EQ(card.put("a/X/r", zure::Object(3.0)).invalidate, (std::vector<std::string>{"..", "/other", "../ALL/r"}));
    EXPECT_EQ(card.put("a/ALL/q", zure::Object(3)).invalidate, (std::vector<std::string>{"../X/q", "../Y/q"}));
    EXPECT_EQ(card.get("a/ALL/q").value, zure::Object(3));
    // X now holds 3 and Y holds 4, so ALL has no common value to answer with.
    card.setValue("a/Y/q", zure::Object(4));
    CardAnswer differ = card.get("a/ALL/q");
    EXPECT_EQ(differ.status, halqsim::kInstrumentErrorStatus);
    EXPECT_EQ(differ.body, CardAnswer::Body::None);
    EXPECT_TRUE(differ.noCache);
    EXPECT_THROW(card.setValue("a/", zure::Object(1)), std::invalid_argument);
    EXPECT_THROW(card.setValue("rep", zure::Object(1)), std::invalid_argument);
}

// A refused record must leave no member behind, even one that was valid by itself. Writes go
// through ALL and are checked on Y, which covers the fan-out as well. "gone" is named by the
// record but has no value in the model.
TEST(Card, RecordWritesAreRefusedWholeWhenOneMemberIsWrong) {
    Card card("c", CardModel::fromJson(R"({
      "type": "test_1_0",
      "values": {"d/{X,Y}/n": 1, "d/{X,Y}/r": 1.0, "d/{X,Y}/other": true},
      "records": {"d/{X,Y}/set": ["n", "r", "gone"]},
      "fanout": ["d/"]
    })"));
    auto record = [](std::initializer_list<std::pair<const char*, zure::Object>> members) {
        zure::Object out;
        for (const auto& [name, value] : members) out[name] = value;
        return out;
    };
    // The helper would return an untouched default object for no members, which is not the same
    // input as an empty JSON object.
    const zure::Object emptyRecord = halqsim::zureFromJsonText("{}");
    struct Row {
        const char* why;
        zure::Object value;
        int status;
    } rows[] = {
        {"not an object", zure::Object(1), 400},
        {"no member", emptyRecord, 400},
        {"member not named by the record", record({{"n", zure::Object(2)}, {"other", zure::Object(false)}}), 400},
        {"named member without a value", record({{"gone", zure::Object(2)}}), 400},
        {"member of the wrong kind", record({{"n", zure::Object(2)}, {"r", zure::Object(2)}}), 400},
        {"part of the members", record({{"r", zure::Object(2.5)}}), 200},
        {"every member", record({{"n", zure::Object(3)}, {"r", zure::Object(3.5)}}), 200},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].why);
        zure::Object before;
        // Read anew for each row, since the accepted rows at the end change the value.
        ASSERT_TRUE(card.value("d/Y/n", before));
        EXPECT_EQ(card.put("d/ALL/set", rows[i].value).status, rows[i].status);
        zure::Object after;
        ASSERT_TRUE(card.value("d/Y/n", after));
        // In the wrong-kind row "n" is fine and "r" is not; an unchanged "n" shows that the
        // members are checked before the first one is stored.
        if (rows[i].status != 200) {
            EXPECT_EQ(after, before);
        }
    }
    for (const char* channel : {"X", "Y"}) {
        // The row before the last sent "r" alone; the last one set both members, so both channels
        // must now agree on 3 and 3.5.
        SCOPED_TRACE(channel);
        EXPECT_EQ(card.get(std::string("d/") + channel + "/n").value, zure::Object(3));
        EXPECT_EQ(card.get(std::string("d/") + channel + "/r").value, zure::Object(3.5));
    }
    // A record can be written but not read, neither over GET nor through value().
    EXPECT_EQ(card.get("d/X/set").status, 405);
    zure::Object unread;
    EXPECT_FALSE(card.value("d/X/set", unread));
    // Changing "n" on X makes the sibling and the fan-out entry stale, while Y is not named.
    EXPECT_EQ(card.put("d/X/set", record({{"n", zure::Object(4)}})).invalidate, (std::vector<std::string>{"n", "../ALL/n"}));
}

}  // namespace
