#pragma once

// Runs a program of the build as a user does, in a process of its own, with its standard output
// and error in files of a directory the caller owns: how it ended (its exit status) and what it
// printed. A program that is still running after the time limit is killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace halqtest {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    bool exited() const { return WIFEXITED(status); }
    int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// `running` is called while the program runs (the process id and the paths of its standard output
// and error) until it returns false or the program ends.
template <class Running>
Outcome RunProgram(const std::string& directory, const std::string& exe, const std::vector<std::string>& arguments,
                   Running&& running, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const std::string outPath = directory + "/out.txt";
    const std::string errPath = directory + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> texts{exe};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    Outcome run;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    bool watching = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (waitpid(child, &run.status, WNOHANG) == child)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &run.status, 0);
            break;
        }
        if (watching)
            watching = running(child, outPath, errPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

inline Outcome RunProgram(const std::string& directory, const std::string& exe,
                          const std::vector<std::string>& arguments)
{
    return RunProgram(directory, exe, arguments, [](pid_t, const std::string&, const std::string&) { return false; });
}

} // namespace halqtest
