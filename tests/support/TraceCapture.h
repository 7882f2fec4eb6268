#pragma once
// The trace lines written while one of these lives. The test executable points the trace log at a
// scratch folder before anything logs (TraceCapture.cpp), so what the code under test traces is read
// back from the real log file.
#include <cstddef>
#include <string>
#include <vector>

class TraceCapture {
public:
    TraceCapture();
    // The messages logged since construction, without their time stamps.
    std::vector<std::string> lines() const;
    // The messages that begin with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;

private:
    std::size_t start_;
};
