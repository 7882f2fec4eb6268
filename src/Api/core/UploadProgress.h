#pragma once
// Reports how much of a request's body has gone out: the fraction sent, once at 0 % and then only
// when the whole percentage changes, never above 1.
#include <cstdint>
#include <functional>

class UploadProgress {
public:
    using Report = std::function<void(double fraction)>;

    explicit UploadProgress(Report report) : report_(std::move(report)) {}

    // Called whenever body bytes were sent, with the bytes sent so far and the bytes expected.
    void sent(std::int64_t bytesSent, std::int64_t bytesExpected);

private:
    Report report_;
    int last_ = -1;   // the last whole percentage reported
};
