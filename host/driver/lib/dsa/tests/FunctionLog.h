#pragma once

// A session's function log in a temporary file, read back the way the tests compare it: a call's
// line by its trace (the trace name and arguments, without the line's prefix and time stamp), and
// the error lines counted.

#include <cstddef>
#include <string>
#include <vector>

#include "dsa/tests/TestSession.h"

namespace halqtest {

class FunctionLog : public TempFile {
public:
    using TempFile::TempFile;

    // "Function call:  " and the 24-character time stamp with its two blanks come before the trace.
    static std::string TraceOf(const std::string& line) { return line.size() > 42 ? line.substr(42) : line; }

    // The trace of every call, in the order of the calls.
    std::vector<std::string> traces() const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            if (IsCall(line))
                out.push_back(TraceOf(line));
        return out;
    }

    // Every line, a call's by its trace.
    std::vector<std::string> tracedLines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            out.push_back(IsCall(line) ? TraceOf(line) : line);
        return out;
    }

    size_t errorLines() const
    {
        size_t count = 0;
        for (const std::string& line : lines())
            count += line.rfind("Error:  ", 0) == 0;
        return count;
    }

private:
    static bool IsCall(const std::string& line) { return line.rfind("Function call:  ", 0) == 0; }
};

} // namespace halqtest
