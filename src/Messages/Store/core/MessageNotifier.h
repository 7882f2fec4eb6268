#pragma once
// Withdraws the notifications of messages and conversations that are gone, so nothing on screen still
// shows a message that has disappeared. Message notifications are identified "msg-" + id and their
// edits "edit-" + id; a conversation's notifications share the thread "msg-" + conversation id.
#include <string>
#include <string_view>
#include <vector>

class Notifications;

class MessageNotifier {
public:
    // `center` is null when the process has no bundle identifier (tests, tools): then nothing is asked.
    explicit MessageNotifier(Notifications* center) : center_(center) {}

    // Removes the shown and the pending notifications of these messages.
    void forget(const std::vector<std::string>& messageIds);
    // Removes the shown notifications of one conversation: those of its thread, and those whose user
    // information names it under "conversation".
    void forgetConversation(std::string_view conversationId);

private:
    Notifications* center_;
};
