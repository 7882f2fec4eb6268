#include "TarnwhiskFeedback/core/TarnwhiskFeedback.h"

#include <mutex>

namespace TarnwhiskFeedback {
namespace {
std::mutex lock;
std::optional<Reporter> current;
}

void setReporter(std::optional<std::string> email, std::optional<std::string> name, std::optional<std::string> accountRef) {
    std::lock_guard guard(lock);
    if (!email && !name && !accountRef) current.reset();
    else current = Reporter{std::move(email), std::move(name), std::move(accountRef)};
}

std::optional<Reporter> reporter() {
    std::lock_guard guard(lock);
    return current;
}
}
