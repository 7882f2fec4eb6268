#include "Shell/core/StatusClick.h"

namespace StatusClick {
Answer dispatch(bool versionGateUp, std::optional<Event> event, bool messagingAvailable) {
    if (versionGateUp) return Answer::bringGateForward;
    if (event && messagingAvailable && (*event == Event::rightUp || *event == Event::controlLeftDown))
        return Answer::openMessagesMenu;
    return Answer::toggleSheet;
}
}
