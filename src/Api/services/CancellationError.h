#pragma once
// A task that was cancelled ends with this rather than with a failure of its own, so callers can tell
// "stopped on purpose" from "went wrong" and stay silent about the first.
#include <exception>

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};
