/*
 * Pins down the path, file, clock, thread id and version string helpers with fixed inputs and
 * exact results. Output variables often start with a marker such as "junk" or "unchanged", so that
 * a successful call must overwrite it and a failed one must leave it alone. Files live in a
 * temporary directory made by the test that needs them. The current directory and TZ belong to the
 * whole process: the first is put back after use, the second stays at UTC.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "TempDirectory.h"
#include "platform/win/Paths.h"
#include "platform/win/SystemTime.h"
#include "platform/win/VersionInfo.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::win::kMaxPathBytes;

TEST(Paths, JoinExtensionAndRelative)
{
    struct JoinRow {
        const char* directory;
        const char* name;
        const char* joined;
    };
    // A trailing slash is not doubled, an absolute name replaces the directory, and an empty
    // directory adds no slash.
    const JoinRow joins[] = {
        {"/opt/ivi", "Components", "/opt/ivi/Components"}, {"/opt/ivi/", "trace.xslt", "/opt/ivi/trace.xslt"},
        {"/opt/ivi", "/abs/file", "/abs/file"},            {"", "run1.xml", "run1.xml"},
        {"rel", "a/b", "rel/a/b"},
    };
    for (const JoinRow& row : joins) {
        SCOPED_TRACE(std::string(row.directory) + " + " + row.name);
        std::string joined = "junk";
        EXPECT_EQ(platform::win::PathJoin(row.directory, row.name, &joined), S_OK);
        EXPECT_EQ(joined, row.joined);
    }
    std::string joined = "unchanged";
    // The length is (kMaxPathBytes - 2) + 1 for the slash + 2 for the name, one byte over the
    // limit.
    EXPECT_EQ(platform::win::PathJoin(std::string(kMaxPathBytes - 2, 'd'), "ab", &joined),
              HRESULT_FROM_WIN32(platform::win::ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(joined, "unchanged");
    // One byte less lands exactly on the limit, which is still allowed.
    EXPECT_EQ(platform::win::PathJoin(std::string(kMaxPathBytes - 2, 'd'), "a", &joined), S_OK);
    EXPECT_EQ(joined.size(), kMaxPathBytes);

    struct ExtensionRow {
        const char* path;
        const char* extension;
    };
    // The last dot of the last component decides: "a.b/c" has none there, a dot that starts the
    // name does not count, and a final dot is an extension by itself.
    const ExtensionRow extensions[] = {
        {"run1", ""},        {"run1.xml", ".xml"},   {"/a/b/run1.TXT", ".TXT"}, {"a.b/c", ""},
        {".profile", ""},    {"dir/.profile", ""},   {"name.", "."},           {"a.tar.gz", ".gz"},
    };
    for (const ExtensionRow& row : extensions) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(platform::win::PathExtension(row.path), row.extension);
    }
    EXPECT_TRUE(platform::win::PathIsRelative("run1.xml"));
    EXPECT_TRUE(platform::win::PathIsRelative("a/b"));
    EXPECT_TRUE(platform::win::PathIsRelative(""));
    EXPECT_FALSE(platform::win::PathIsRelative("/tmp/x"));
}

TEST(Paths, FilesAndTheCurrentDirectory)
{
    const platform::testing::TempDirectory dir;
    dir.write("file.txt", "hello");
    std::filesystem::create_symlink(dir.file("file.txt"), dir.file("link"));
    std::filesystem::create_directory(dir.file("sub"));
    EXPECT_TRUE(platform::win::IsRegularFile(dir.file("file.txt")));
    // Links are followed, so a link to a regular file counts as one.
    EXPECT_TRUE(platform::win::IsRegularFile(dir.file("link")));
    EXPECT_FALSE(platform::win::IsRegularFile(dir.file("sub")));
    EXPECT_FALSE(platform::win::IsRegularFile(dir.file("missing")));

    std::string contents;
    // The cap is inclusive: five bytes pass a cap of 5 and fail a cap of 4.
    EXPECT_EQ(platform::win::ReadFileCapped(dir.file("file.txt"), 5, &contents), S_OK);
    EXPECT_EQ(contents, "hello");
    EXPECT_EQ(platform::win::ReadFileCapped(dir.file("file.txt"), 4, &contents),
              HRESULT_FROM_WIN32(platform::win::ERROR_INVALID_DATA));
    EXPECT_EQ(platform::win::ReadFileCapped(dir.file("missing"), 4, &contents),
              HRESULT_FROM_WIN32(platform::win::ERROR_FILE_NOT_FOUND));
    // A directory can be opened for reading; the type check on the open descriptor is what refuses
    // it.
    EXPECT_EQ(platform::win::ReadFileCapped(dir.file("sub"), 4, &contents),
              HRESULT_FROM_WIN32(platform::win::ERROR_ACCESS_DENIED));

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.file("sub"));
    std::string current;
    const HRESULT result = platform::win::CurrentDirectory(&current);
    // Put back before the checks, since relative paths used later would resolve against it.
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, S_OK);
    // canonical() resolves links in the temporary path, as getcwd does for the current directory.
    EXPECT_EQ(current, std::filesystem::canonical(dir.file("sub")).string());
}

TEST(SystemTime, CounterLocalTimeAndThreadId)
{
    EXPECT_EQ(platform::win::CounterFrequency(), 1000000000);
    const int64_t first = platform::win::QueryCounter();
    const int64_t second = platform::win::QueryCounter();
    // Two reads may fall on the same tick, so equality is allowed.
    EXPECT_GE(second, first);

    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The expected fields hold only in UTC, hence the zone set above: 1550745005 modulo 86400 is
    // 37805 s, which is 10:30:05.
    const platform::win::LocalTime time = platform::win::LocalTimeOf(1550745005, 250);
    EXPECT_EQ(time.year, 2019);
    EXPECT_EQ(time.month, 2);
    EXPECT_EQ(time.day, 21);
    EXPECT_EQ(time.dayOfWeek, 4); // a Thursday
    EXPECT_EQ(time.hour, 10);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.second, 5);
    EXPECT_EQ(time.millisecond, 250);
    const platform::win::LocalTime now = platform::win::GetLocalTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_LT(now.millisecond, 1000);

    // On Linux the main thread's id equals the process id, so this holds only while the test body
    // runs on that thread.
    EXPECT_EQ(platform::win::CurrentThreadId(), static_cast<uint32_t>(::getpid())); // the main thread
    uint32_t other = 0;
    // join() orders the write to the plain variable before the checks below.
    std::thread([&] { other = platform::win::CurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, platform::win::CurrentThreadId());
}

TEST(VersionInfo, StringsByKeyUnderTheFirstTranslation)
{
    const platform::win::VersionString strings[] = {
        {"CompanyName", "PYX Instruments Corporation"},
        {"FileVersion", "1, 13, 22, 0"},
        {"OLESelfRegister", ""},
    };
    // 1200 is 0x04B0, so the block key for this resource is "040904B0".
    const platform::win::VersionResource resource{0x0409, 1200, strings};
    std::string value;
    EXPECT_TRUE(platform::win::VersionStringByKey(resource, "CompanyName", &value));
    EXPECT_EQ(value, "PYX Instruments Corporation");
    // Lower case in both the block key and the string name still matches.
    EXPECT_TRUE(platform::win::VersionQueryString(resource, "\\StringFileInfo\\040904b0\\fileversion", &value));
    EXPECT_EQ(value, "1, 13, 22, 0");
    // A string that is present but empty is found, unlike a missing one.
    EXPECT_TRUE(platform::win::VersionStringByKey(resource, "OLESelfRegister", &value));
    EXPECT_EQ(value, "");
    value = "unchanged";
    // Three ways to miss: another language, no separator before the name, and a name the table
    // lacks. None of them touches the value.
    EXPECT_FALSE(platform::win::VersionQueryString(resource, "\\StringFileInfo\\040704B0\\CompanyName", &value));
    EXPECT_FALSE(platform::win::VersionQueryString(resource, "\\StringFileInfo\\040904B0CompanyName", &value));
    EXPECT_FALSE(platform::win::VersionStringByKey(resource, "ProductName", &value));
    EXPECT_EQ(value, "unchanged");
}

} // namespace
