#pragma once
// The in-app feedback package as the rest of the application sees it.
#include <atomic>

namespace Feedback {
// True once the feedback package has been started in this process.
inline std::atomic<bool> started{false};
}
