#pragma once
// The system-log lines written while one of these lives.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Base/core/SystemLog.h"

class SystemLogRecorder {
public:
    SystemLogRecorder() {
        SystemLog::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~SystemLogRecorder() { SystemLog::setSink({}); }
    SystemLogRecorder(const SystemLogRecorder&) = delete;
    SystemLogRecorder& operator=(const SystemLogRecorder&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines that contain `part`.
    std::vector<std::string> containing(std::string_view part) const {
        std::vector<std::string> out;
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }
    // Whether any line contains `part`.
    bool mentions(std::string_view part) const { return !containing(part).empty(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
