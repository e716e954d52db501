/*
 * Drives a registry kept in JSON hive files through its public calls: a RegistryBatch gathers
 * edits, Commit writes them out, and the read functions answer from the file afterwards. The
 * fixture points the machine and user hives into a fresh temporary directory, so a test starts
 * with no hive on disk and creates whatever it needs, either by a commit or by writing the JSON
 * itself. Some tests then look at the raw file or directory, because spelling, untouched contents
 * and leftover files cannot be seen through the read calls. The concurrency test forks real
 * processes, since what it checks is exclusion between processes that share one hive file.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "TempDirectory.h"
#include "platform/win/Registry.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::testing::PlatformFilesTest;
using platform::testing::ReadWholeFile;
using platform::win::RegistryBatch;
using platform::win::RegistryKeyExists;
using platform::win::RegistryReadDword;
using platform::win::RegistryReadString;
using platform::win::RegistryRoot;
using platform::win::RegistryType;

// The registry calls return HRESULTs, so the Win32 code has to be wrapped before it can be
// compared with their result.
const HRESULT kNotFound = HRESULT_FROM_WIN32(platform::win::ERROR_FILE_NOT_FOUND);
// A valid hive with a single value. The raw string keeps both backslashes, which JSON then reads
// as one, so the key is SOFTWARE\IVI.
constexpr const char* kIviRoot =
    R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"}}}})";

// Folds every failing result into "<absent>", so a missing value, a value of another type and an
// unreadable hive look alike here. Tests that care which error came back must call the read
// function directly.
std::string readString(RegistryRoot root, const char* key, const char* name)
{
    // If a read reported success without storing anything, "junk" would come back and fail the
    // comparison.
    std::string value = "junk";
    const HRESULT result = RegistryReadString(root, key, name, &value);
    return SUCCEEDED(result) ? value : "<absent>";
}

// Adds nothing to the fixture but the suite's name; SetUp redirects the environment before each
// test body runs.
class Registry : public PlatformFilesTest {};

TEST_F(Registry, ValuesRoundTripWithoutRegardToCase)
{
    RegistryBatch batch(RegistryRoot::LocalMachine);
    batch.SetString("SOFTWARE\\IVI", "IviStandardRootDir", "/opt/ivi");
    // The kind is kept with the value, and a string read accepts this kind as well as the plain
    // one.
    batch.SetString("SOFTWARE\\IVI", "Path", "%ROOT%/bin", RegistryType::ExpandString);
    // 4294967295 is the largest 32-bit value, so a detour through a signed or narrower number on
    // the way to the file and back would show.
    batch.SetDword("SOFTWARE\\IVI", "Count", 4294967295u);
    // An empty value name is legal: it addresses the key's default value.
    batch.SetString("SOFTWARE\\IVI\\Empty", "", "default");
    ASSERT_EQ(batch.Commit(), S_OK);

    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "software\\ivi", "IVISTANDARDROOTDIR"), "/opt/ivi");
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "path"), "%ROOT%/bin"); // not expanded
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI\\EMPTY", ""), "default");
    DWORD count = 0;
    EXPECT_EQ(RegistryReadDword(RegistryRoot::LocalMachine, "Software\\Ivi", "count", &count), S_OK);
    EXPECT_EQ(count, 4294967295u);
    // A value of another type reads absent; a user read does not see the machine hive.
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "Count"), "<absent>");
    // The mismatch counts in the other direction too: a string asked for as a DWORD gives the same
    // code as a value that does not exist.
    EXPECT_EQ(RegistryReadDword(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "Path", &count), kNotFound);
    EXPECT_EQ(readString(RegistryRoot::CurrentUser, "SOFTWARE\\IVI", "IviStandardRootDir"), "<absent>");

    // A second write keeps the spelling the value and key were created with.
    RegistryBatch again(RegistryRoot::LocalMachine);
    // The lookup must match the existing entry without regard to case; otherwise the hive would
    // gain a second key differing only in case, which the malformed-hive test below shows to be
    // unreadable.
    again.SetString("software\\ivi", "ivistandardrootdir", "/srv/ivi");
    ASSERT_EQ(again.Commit(), S_OK);
    // Reads ignore case and so cannot tell which spelling was stored; only the raw text can.
    const std::string text = ReadWholeFile(machineHive());
    // The literal stands for two backslashes in the file, which is how JSON escapes the single one
    // in the key.
    EXPECT_NE(text.find("\"SOFTWARE\\\\IVI\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"IviStandardRootDir\""), std::string::npos) << text;
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "IviStandardRootDir"), "/srv/ivi");
}

// The two class roots are views into the ordinary hives: ClassesRoot is SOFTWARE\Classes of the
// machine, CurrentUserClasses is Software\Classes of the user. Both get the same key and value
// name but different data, so writing to the wrong hive would be noticed.
TEST_F(Registry, ClassRootsLiveUnderTheirHivesClasses)
{
    RegistryBatch machine(RegistryRoot::ClassesRoot);
    machine.SetString("HalqDsa.HalqDsa", "CurVer", "HalqDsa.HalqDsa.1");
    ASSERT_EQ(machine.Commit(), S_OK);
    RegistryBatch user(RegistryRoot::CurrentUserClasses);
    user.SetString("HalqDsa.HalqDsa", "CurVer", "per user");
    ASSERT_EQ(user.Commit(), S_OK);

    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\Classes\\HalqDsa.HalqDsa", "CurVer"), "HalqDsa.HalqDsa.1");
    // The class root answers from the machine hive alone; the user's entry of the same name
    // neither hides nor replaces it.
    EXPECT_EQ(readString(RegistryRoot::ClassesRoot, "halqdsa.halqdsa", "CurVer"), "HalqDsa.HalqDsa.1");
    EXPECT_EQ(readString(RegistryRoot::CurrentUser, "Software\\Classes\\HalqDsa.HalqDsa", "CurVer"), "per user");
    EXPECT_TRUE(std::filesystem::exists(userHive()));
}

TEST_F(Registry, SubtreeDeleteTakesTheKeyAndEverythingBelowOnly)
{
    RegistryBatch batch(RegistryRoot::ClassesRoot);
    batch.SetString("CLSID\\{A}", "", "HalqDsa Class");
    batch.SetString("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Both");
    // Only the deepest key is named, yet the key between must come into being as well, which the
    // assertion on Deep checks before anything is deleted.
    batch.CreateKey("CLSID\\{A}\\Deep\\Deeper");
    // "{A}X" begins with "{A}", so a bare prefix comparison would delete it too. The match has to
    // end at the end of the key or at a backslash.
    batch.SetString("CLSID\\{A}X", "", "a sibling whose name continues the deleted one");
    batch.SetString("CLSID\\{B}", "", "another class");
    ASSERT_EQ(batch.Commit(), S_OK);
    ASSERT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\{A}\\Deep"));

    RegistryBatch removal(RegistryRoot::ClassesRoot);
    // Spelled in lower case on purpose: deletion must find the key as reads do.
    removal.DeleteSubtree("clsid\\{a}");
    removal.DeleteSubtree("CLSID\\{NotThere}"); // deleting what is not there is no error
    // The key exists but the value does not, and this must not fail the commit either.
    removal.DeleteValue("CLSID\\{B}", "NoSuchValue");
    ASSERT_EQ(removal.Commit(), S_OK);

    for (const char* gone : {"CLSID\\{A}", "CLSID\\{A}\\InprocServer32", "CLSID\\{A}\\Deep", "CLSID\\{A}\\Deep\\Deeper"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, gone));
    }
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID")); // the never-removed parent stays
    EXPECT_EQ(readString(RegistryRoot::ClassesRoot, "CLSID\\{A}X", ""), "a sibling whose name continues the deleted one");
    EXPECT_EQ(readString(RegistryRoot::ClassesRoot, "CLSID\\{B}", ""), "another class");
}

// A key path is refused if it is empty, starts or ends with a backslash, or has two in a row,
// which would leave an empty component.
TEST_F(Registry, BadKeyPathsWriteNothing)
{
    for (const char* key : {"", "\\SOFTWARE", "SOFTWARE\\", "SOFTWARE\\\\IVI"}) {
        SCOPED_TRACE(key);
        RegistryBatch batch(RegistryRoot::LocalMachine);
        // The good edit comes first, so a commit that applied edits until it met the bad one would
        // leave a hive behind.
        batch.SetString("SOFTWARE\\Good", "x", "y");
        batch.SetString(key, "x", "y");
        EXPECT_EQ(batch.Commit(), E_INVALIDARG);
        // One bad path rejects the whole batch before the file is created.
        EXPECT_FALSE(std::filesystem::exists(machineHive()));
    }
}

TEST_F(Registry, ValueHoldingNulReadsAbsent)
{
    dir_.write("machine/registry.json",
               R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt\u0000/evil"},"Other":{"type":"REG_SZ","data":"ok"}}}})");
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "IviStandardRootDir"), "<absent>");
    // The NUL spoils only its own value; the rest of the hive stays readable.
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "Other"), "ok");

    // Written through the API, the NUL survives the file (it is not cut into a shorter text).
    RegistryBatch batch(RegistryRoot::LocalMachine);
    // The explicit length of 3 is needed, because a view built from the bare literal would stop
    // after "a".
    batch.SetString("SOFTWARE\\IVI", "Written", std::string_view("a\0b", 3));
    ASSERT_EQ(batch.Commit(), S_OK);
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "Written"), "<absent>");
    // The commit rewrote the hive including this older value. Had the writer cut it at the NUL, it
    // would now read as "/opt" instead of absent.
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "IviStandardRootDir"), "<absent>");
    EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "Other"), "ok");
}

TEST_F(Registry, MalformedHiveReadsEmptyAndRefusesWrites)
{
    // Well-formed JSON that is too long: the padding alone is kMaxHiveBytes, so the text around it
    // takes the file over the limit.
    const std::string big = R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"},"Pad":{"type":"REG_SZ","data":")"
                            + std::string(platform::win::kMaxHiveBytes, 'x') + "\"}}}}";
    // Apart from the first, each row still holds a good IviStandardRootDir, so a reader that kept
    // the parts it understood would return "/opt/ivi" and fail. The rows cover a missing closing
    // brace, a wrong format or version, data not fitting its type (4294967296 is one more than a
    // DWORD holds), an unknown type, keys or values equal but for case, a key path with an empty
    // component, and excess size.
    const std::string rows[] = {
        "not json",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"}}})",
        R"({"format":"other","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"}}}})",
        R"({"format":"halq-registry","version":2,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"}}}})",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"},"N":{"type":"REG_SZ","data":5}}}})",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"},"N":{"type":"REG_DWORD","data":4294967296}}}})",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"},"N":{"type":"REG_BINARY","data":""}}}})",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"}},"software\\ivi":{}}})",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"},"ivistandardrootdir":{"type":"REG_SZ","data":"x"}}}})",
        R"({"format":"halq-registry","version":1,"keys":{"SOFTWARE\\IVI":{"IviStandardRootDir":{"type":"REG_SZ","data":"/opt/ivi"}},"SOFTWARE\\\\X":{}}})",
        big,
    };
    // The well-formed hive the rows spoil, so that a row that failed to spoil it would show.
    dir_.write("machine/registry.json", kIviRoot);
    ASSERT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "IviStandardRootDir"), "/opt/ivi");
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Shortened because the last row is longer than kMaxHiveBytes.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].substr(0, 200));
        dir_.write("machine/registry.json", rows[i]);
        EXPECT_EQ(readString(RegistryRoot::LocalMachine, "SOFTWARE\\IVI", "IviStandardRootDir"), "<absent>");
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\IVI"));
        RegistryBatch batch(RegistryRoot::LocalMachine);
        batch.SetString("SOFTWARE\\IVI", "New", "x");
        // Reads treat a damaged hive as empty, but a write must not: building on that empty view
        // would replace the file with just the new value.
        EXPECT_EQ(batch.Commit(), HRESULT_FROM_WIN32(platform::win::ERROR_BADDB));
        EXPECT_EQ(ReadWholeFile(machineHive()), rows[i]); // left as it was
    }
}

TEST_F(Registry, WritesNeverGoThroughASymlinkOrWithoutAUserHive)
{
    dir_.write("elsewhere.json", kIviRoot);
    // The fixture only names this directory, and creating a symlink does not create its parent.
    std::filesystem::create_directories(dir_.file("machine"));
    // The link leads to a valid hive, so the refusal can only come from the link and not from the
    // contents.
    std::filesystem::create_symlink(dir_.file("elsewhere.json"), machineHive());
    RegistryBatch batch(RegistryRoot::LocalMachine);
    batch.SetString("SOFTWARE\\IVI", "IviStandardRootDir", "/tmp/evil");
    EXPECT_EQ(batch.Commit(), HRESULT_FROM_WIN32(platform::win::ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadWholeFile(dir_.file("elsewhere.json")), kIviRoot);

    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is no place for a user hive, which is reported as an empty
    // path.
    EXPECT_EQ(platform::win::UserHivePath(), "");
    RegistryBatch user(RegistryRoot::CurrentUser);
    user.SetString("Software\\X", "", "y");
    // Without a hive path a write fails loudly, while a read below merely finds nothing.
    EXPECT_EQ(user.Commit(), HRESULT_FROM_WIN32(platform::win::ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(readString(RegistryRoot::CurrentUser, "Software\\X", ""), "<absent>");
}

// Each child commits its own values one batch at a time; without the writers' lock, two children
// reading the same old hive would each drop the other's latest value.
TEST_F(Registry, ConcurrentWriterProcessesLoseNothing)
{
    constexpr int kChildren = 2;
    constexpr int kCommits = 40;
    pid_t children[kChildren] = {};
    for (int child = 0; child < kChildren; ++child) {
        // The children inherit the environment set by the fixture, so they all write to the same
        // user hive.
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            // Failures are counted and passed on in the exit code, because a gtest failure
            // recorded in the child's memory would never reach the parent.
            int failures = 0;
            for (int i = 0; i < kCommits; ++i) {
                RegistryBatch batch(RegistryRoot::CurrentUser);
                // Each child has its own key, so the two never overwrite one another's values by
                // design; a missing one means a whole hive was replaced by a stale copy.
                batch.SetDword("Software\\Writers\\Child" + std::to_string(child), "Value" + std::to_string(i),
                               static_cast<DWORD>(i));
                failures += FAILED(batch.Commit()) ? 1 : 0;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code, so WIFEXITED has to hold before WEXITSTATUS
        // means anything.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int child = 0; child < kChildren; ++child) {
        for (int i = 0; i < kCommits; ++i) {
            // Lies outside the values written, 0 to 39, so an output left unset cannot pass for
            // one of them.
            DWORD value = 12345;
            const std::string key = "Software\\Writers\\Child" + std::to_string(child);
            EXPECT_EQ(RegistryReadDword(RegistryRoot::CurrentUser, key, "Value" + std::to_string(i), &value), S_OK)
                << key << " Value" << i;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    // Nothing but the hive and its lock file is left behind.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.file("user/halq-platform"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry.json" || name == "registry.json.lock") << name;
        ++entries;
    }
    // With the name check above, exactly two entries means that both files exist and no temporary
    // file was left.
    EXPECT_EQ(entries, 2);
}

TEST_F(Registry, HivePathsFollowTheEnvironment)
{
    EXPECT_EQ(platform::win::MachineHivePath(), machineHive());
    EXPECT_EQ(platform::win::UserHivePath(), userHive());
    ::unsetenv("HALQ_PLATFORM_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", dir_.path().c_str(), 1);
    // Only the paths are computed here; nothing is opened in /etc.
    EXPECT_EQ(platform::win::MachineHivePath(), "/etc/halq-platform/registry.json");
    // Without XDG_CONFIG_HOME the path falls back to .config under HOME.
    EXPECT_EQ(platform::win::UserHivePath(), dir_.file(".config/halq-platform/registry.json"));
}

} // namespace
