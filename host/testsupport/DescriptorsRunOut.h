#pragma once

// The process's descriptors for a test: how many it has open, and every one it may still open
// taken, under an open-files limit lowered to a few above what it has open (the limit and the
// descriptors given back when the holder goes). The limit is the process's: a test that lowers it
// runs as a process of its own (ctest runs every case so) or restores it before the next case.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace halqtest {

// The numbers of the descriptors this process has open (the walk's own left out).
inline std::vector<int> OpenDescriptorNumbers()
{
    std::vector<int> numbers;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return numbers;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
            numbers.push_back(std::atoi(entry->d_name));
    ::closedir(dir);
    return numbers;
}

inline int OpenDescriptors() { return static_cast<int>(OpenDescriptorNumbers().size()); }

// Every descriptor the process may still open taken, under a limit lowered to a few above what it
// has open; released, with the limit as it was, when it goes.
class DescriptorsRunOut {
public:
    DescriptorsRunOut()
    {
        ::getrlimit(RLIMIT_NOFILE, &before);
        rlimit lowered = before;
        const std::vector<int> open = OpenDescriptorNumbers();
        lowered.rlim_cur = static_cast<rlim_t>((open.empty() ? 0 : *std::max_element(open.begin(), open.end())) + 16);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
    }
    ~DescriptorsRunOut()
    {
        for (const int fd : held)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &before);
    }
    DescriptorsRunOut(const DescriptorsRunOut&) = delete;
    DescriptorsRunOut& operator=(const DescriptorsRunOut&) = delete;

private:
    rlimit before{};
    std::vector<int> held;
};

} // namespace halqtest
