#include "Api/core/UploadProgress.h"

#include <algorithm>
#include <cmath>

void UploadProgress::sent(std::int64_t bytesSent, std::int64_t bytesExpected) {
    if (bytesExpected < 1) return;
    const double fraction =
        std::min(1.0, static_cast<double>(bytesSent) / static_cast<double>(bytesExpected));
    const int percentage = static_cast<int>(std::floor(100.0 * fraction));
    if (percentage == last_) return;
    last_ = percentage;
    if (report_) report_(fraction);
}
