#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

// The environment is process-wide, so a test that changes a variable must give the old value back
// or it leaks into every test after it.
class ScopedEnv {
public:
    explicit ScopedEnv(std::string name, std::optional<std::string> value = std::nullopt) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        apply(value);
    }
    // Null means unset, as getenv reports it; without this a null pointer would become a std::string.
    ScopedEnv(std::string name, const char* value)
        : ScopedEnv(std::move(name), value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnv() { apply(previous_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& value) { apply(value); }
    void unset() { apply(std::nullopt); }

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> previous_;
};
