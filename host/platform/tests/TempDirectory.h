#pragma once

// A fresh directory under /tmp for one test, removed with everything in it afterwards; and the
// environment of the platform's files (hives, store) pointed into it, so no test reads or writes
// the real /etc or $HOME.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace platform::testing {

class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = "/tmp/halq-platform-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& contents) const
    {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream(file(name), std::ios::binary) << contents;
    }

private:
    std::string path_;
};

// Machine hive in <dir>/machine, user hive in <dir>/user/halq-platform, no store named.
class PlatformFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HALQ_PLATFORM_DIR", dir_.file("machine").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir_.file("user").c_str(), 1);
        ::unsetenv("HALQ_IVI_CONFIG_STORE");
    }

    std::string machineHive() const { return dir_.file("machine/registry.json"); }
    std::string userHive() const { return dir_.file("user/halq-platform/registry.json"); }

    TempDirectory dir_;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace platform::testing
