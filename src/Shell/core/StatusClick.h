#pragma once
// How a click on the status item is answered. A left click acts on the press, a right click on the
// release; the Messages menu only exists while messaging is available, and the blocking update
// window, while it is up, takes every click.
#include <optional>

namespace StatusClick {
enum class Event { leftDown, rightUp, controlLeftDown };
enum class Answer { bringGateForward, openMessagesMenu, toggleSheet };

// `event` is none when the toggle was asked for from code rather than by a click.
Answer dispatch(bool versionGateUp, std::optional<Event> event, bool messagingAvailable);
}
