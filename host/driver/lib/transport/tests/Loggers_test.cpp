#include "transport/FunctionLogger.h"
#include "transport/SelfTestLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }

// "Www Mmm dd hh:mm:ss yyyy": A letter, a lower-case letter, 9 a digit, anything else literal.
bool isTimeText(std::string_view text)
{
    constexpr std::string_view shape = "Aaa Aaa 99 99:99:99 9999";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool ok = shape[i] == 'A'   ? c >= 'A' && c <= 'Z'
                        : shape[i] == 'a' ? c >= 'a' && c <= 'z'
                        : shape[i] == '9' ? c >= '0' && c <= '9'
                                          : c == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "halq_loggers_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string file(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The part of a "Function call:" line after the time, or the line itself when it does not match.
std::string afterTime(const std::string& line)
{
    constexpr std::string_view prefix = "Function call:  ";
    const std::size_t rest = prefix.size() + 24 + 2;
    if (line.size() < rest || line.compare(0, prefix.size(), prefix) != 0 ||
        !isTimeText(std::string_view(line).substr(prefix.size(), 24)) || line.compare(rest - 2, 2, "  ") != 0)
        return "<bad line> " + line;
    return line.substr(rest);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// openFile behaves the same for both logs.
template <typename Logger>
class LogOpenTest : public ::testing::Test {
protected:
    TempDir temp;
    ErrorStore store;
    Logger logger{&store};
};
using LoggerTypes = ::testing::Types<FunctionLogger, SelfTestLogger>;
TYPED_TEST_SUITE(LogOpenTest, LoggerTypes);

TYPED_TEST(LogOpenTest, ModesTruncateOrAppend)
{
    struct ModeCase {
        const char* mode;
        bool existing;
        const char* expected;
    };
    const ModeCase cases[] = {
        {"w", true, ""},
        {"a", true, "old line\n"},
        {"w", false, ""},
        {"a", false, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ", mode " << cases[i].mode);
        const std::string path = this->temp.file(("log" + std::to_string(i)).c_str());
        if (cases[i].existing)
            writeFile(path, "old line\n");
        this->logger.openFile(path, cases[i].mode);
        EXPECT_TRUE(this->logger.isOpen());
        EXPECT_EQ(readFile(path), cases[i].expected);
        this->logger.close();
        EXPECT_FALSE(this->logger.isOpen());
        this->logger.close();
    }
}

TYPED_TEST(LogOpenTest, FailuresLeaveTheStateAsItWas)
{
    struct OpenCase {
        const char* name;
        const char* mode;
        int32_t code;
        const char* text;
    };
    const char* badMode = "Invalid log file access mode. Valid modes are 'w' for write, or 'a' for append.";
    const OpenCase closedCases[] = {
        {"bad-mode", "W", code(0x80044053), badMode},
        {"bad-mode", "append", code(0x80044053), badMode},
        {"bad-mode", "", code(0x80044053), badMode},
        {"bad-mode", "r", code(0x80044053), badMode},
        {"missing-dir/log", "w", code(0x80047002), "Cannot open file."},
        {"", "a", code(0x80047002), "Cannot open file."},
    };
    for (std::size_t i = 0; i < std::size(closedCases); ++i) {
        const OpenCase& c = closedCases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ", name '" << c.name << "', mode '" << c.mode << "'");
        try {
            this->logger.openFile(*c.name ? this->temp.file(c.name) : std::string(), c.mode);
            ADD_FAILURE() << "openFile succeeded";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.message, c.text);
        }
        EXPECT_FALSE(this->logger.isOpen());
        EXPECT_FALSE(fs::exists(this->temp.file("bad-mode")));
    }

    // An open log refuses a second open whatever the mode, and stays on its first file.
    const std::string first = this->temp.file("first");
    this->logger.openFile(first, "w");
    for (const char* mode : {"w", "a", "x"}) {
        SCOPED_TRACE(mode);
        try {
            this->logger.openFile(this->temp.file("second"), mode);
            ADD_FAILURE() << "second openFile succeeded";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, code(0x80044052));
            EXPECT_EQ(e.message, "Log file already open.");
        }
        EXPECT_TRUE(this->logger.isOpen());
    }
    EXPECT_FALSE(fs::exists(this->temp.file("second")));
    this->logger.close();

    // After close the log opens again.
    this->logger.openFile(this->temp.file("second"), "a");
    EXPECT_TRUE(this->logger.isOpen());
}

TEST(FunctionLoggerOpen, WorksWithoutAnErrorStore)
{
    FunctionLogger logger;
    try {
        logger.openFile("/nonexistent-dir/x.log", "a");
        ADD_FAILURE() << "openFile succeeded";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80047002));
        EXPECT_EQ(e.message, "Cannot open file.");
    }
}

class FunctionLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = temp.file("function.log");
        logger.openFile(path, "w");
    }
    std::vector<std::string> loggedLines() const { return lines(readFile(path)); }

    TempDir temp;
    std::string path;
    FunctionLogger logger;
};

TEST_F(FunctionLoggerTest, LinesCarryTheGatheredArguments)
{
    using Add = void (*)(FunctionLogger&);
    struct LineCase {
        const char* trace;
        Add add;
        const char* expected;
    };
    const LineCase cases[] = {
        {"ImpHalqInherentCapabilityIdentity::get_Vendor", [](FunctionLogger&) {},
         "ImpHalqInherentCapabilityIdentity::get_Vendor    "},
        {"T::pair",
         [](FunctionLogger& l) {
             l.addIntArgument("a", 1);
             l.addBoolArgument("b", true);
         },
         "T::pair    a = 1, b = true"},
        {"T::ints",
         [](FunctionLogger& l) {
             l.addInt64Argument("min", std::numeric_limits<int64_t>::min());
             l.addLongArgument("l", -7);
             l.addIntArgument("i", INT32_MIN);
             l.addBoolArgument("f", false);
         },
         "T::ints    min = -9223372036854775808, l = -7, i = -2147483648, f = false"},
        {"T::text", [](FunctionLogger& l) { l.addStringArgument("s", "x = y, %s"); }, "T::text    s = x = y, %s"},
        // A module text cannot forge a line of its own; a tab breaks no line and is kept.
        {"T::forged",
         [](FunctionLogger& l) { l.addStringArgument("n\tame", "CH1\nFunction call:  x\r\x7f\x1b"); },
         "T::forged    n\tame = CH1?Function call:  x???"},
        {"T::tab", [](FunctionLogger& l) { l.addStringArgument("s", "a\tb\t"); }, "T::tab    s = a\tb\t"},
        {"T::doubles",
         [](FunctionLogger& l) {
             l.addDoubleArgument("a", 1.0);
             l.addDoubleArgument("b", 0.1);
             l.addDoubleArgument("c", 1234567.0);
             l.addDoubleArgument("d", 1e-5);
             l.addDoubleArgument("e", -2.5);
             l.addDoubleArgument("f", 123456.0);
             l.addDoubleArgument("g", 0.000123456789);
         },
         "T::doubles    a = 1, b = 0.1, c = 1.23457e+06, d = 1e-05, e = -2.5, f = 123456, g = 0.000123457"},
    };
    for (const LineCase& c : cases) {
        c.add(logger);
        logger.logCall(c.trace);
    }
    const std::vector<std::string> got = loggedLines();
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << cases[i].trace << ")");
        EXPECT_EQ(afterTime(got[i]), cases[i].expected);
    }
}

TEST_F(FunctionLoggerTest, WrittenLinesKeepControlCharactersOnOneLine)
{
    logger.writeLine("Error:  The device said \"bad\nError:  forged\"");
    EXPECT_EQ(loggedLines(), std::vector<std::string>{"Error:  The device said \"bad?Error:  forged\""});
}

TEST_F(FunctionLoggerTest, NumbersIgnoreTheGlobalLocale)
{
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    logger.addDoubleArgument("d", 1234.5);
    logger.addIntArgument("i", 1234567);
    logger.addInt64Argument("j", 1234567);
    logger.logCall("T::locale");
    std::locale::global(previous);
    ASSERT_EQ(loggedLines().size(), 1U);
    EXPECT_EQ(afterTime(loggedLines()[0]), "T::locale    d = 1234.5, i = 1234567, j = 1234567");
}

TEST_F(FunctionLoggerTest, ClosedLogDropsLinesAndForgetsArguments)
{
    logger.close();
    logger.addIntArgument("stale", 1);
    logger.logCall("T::closed");
    logger.writeLine("dropped");
    logger.flush();
    logger.openFile(path, "a");
    logger.logCall("T::open");
    logger.writeLine("Error:  text");
    const std::vector<std::string> got = loggedLines();
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(afterTime(got[0]), "T::open    ");
    EXPECT_EQ(got[1], "Error:  text");
}

TEST_F(FunctionLoggerTest, LinesReachTheFileBeforeTheCallReturns)
{
    logger.logCall("T::first");
    EXPECT_EQ(loggedLines().size(), 1U);
    logger.writeLine("dump");
    EXPECT_EQ(readFile(path).substr(readFile(path).size() - 5), "dump\n");
}

TEST_F(FunctionLoggerTest, ThreadsKeepTheirOwnArguments)
{
    constexpr int threadCount = 4;
    constexpr int callsPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([this, t] {
            for (int n = 0; n < callsPerThread; ++n) {
                logger.addIntArgument("thread", t);
                logger.addIntArgument("n", n);
                logger.logCall("T::thread" + std::to_string(t));
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<std::string> got = loggedLines();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(threadCount * callsPerThread));
    std::vector<int> next(threadCount, 0);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << ": " << got[i]);
        const std::string rest = afterTime(got[i]);
        ASSERT_GT(rest.size(), 9U);
        const int t = rest[9] - '0';
        ASSERT_TRUE(t >= 0 && t < threadCount);
        const std::string expected = "T::thread" + std::to_string(t) + "    thread = " + std::to_string(t) +
                                     ", n = " + std::to_string(next[t]++);
        EXPECT_EQ(rest, expected);
    }
}

TEST(LoggerTime, FormatsAsctimeWithTwoDigitDay)
{
    struct TimeCase {
        int year, month, day, weekday, hour, minute, second;
        const char* expected;
    };
    const TimeCase cases[] = {
        {2026, 11, 7, 1, 9, 5, 41, "Mon Dec 07 09:05:41 2026"},
        {2026, 11, 14, 1, 0, 23, 2, "Mon Dec 14 00:23:02 2026"},
        {2000, 0, 1, 6, 0, 0, 0, "Sat Jan 01 00:00:00 2000"},
        {2016, 11, 31, 6, 23, 59, 60, "Sat Dec 31 23:59:60 2016"},
        {1999, 5, 30, 3, 12, 0, 9, "Wed Jun 30 12:00:09 1999"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TimeCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ", expected " << c.expected);
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month;
        t.tm_mday = c.day;
        t.tm_wday = c.weekday;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(formatTimeText(t), c.expected);
    }
    const std::string now = currentTimeText();
    EXPECT_TRUE(isTimeText(now)) << now;
}

} // namespace
