#pragma once
// What the messaging backend learns for the app, handed to the messages service in batches: the
// invitations left, a contact (with its picture) or one that ended, the waiting friend requests, the
// person's messaging access, quiet notice lines, the messages, edits, signals, to-do traffic and group
// names that opened envelopes carried. Each case is one struct in the variant, so the service's
// applier gains a case by gaining one overload.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/Contact.h"
#include "Messages/Store/core/FriendRecords.h"
#include "Messages/Store/core/MessageSignal.h"
#include "Messages/Store/core/PeopleRecords.h"
#include "Messages/Store/core/StickerLook.h"

// The status a to-do notice carries.
struct TodoNoticeStatus {
    std::string id;
    std::optional<std::string> label;
    bool done = false;
    bool operator==(const TodoNoticeStatus&) const = default;
};

struct Incoming {
    struct Invites {
        InvitesInfo info;
    };
    struct ContactItem {
        Contact contact;
        std::optional<Bytes> art;
        bool apply = false;   // the picture replaces the stored one
    };
    struct Access {
        AccessInfo access;
    };
    // A quiet line in a conversation.
    struct Notice {
        std::string conversation;
        std::string text;
    };

    // A signal of a conversation: a read mark, a reaction, a message taken back, ...
    struct Signal {
        MessageSignal signal;
        std::string conversation;
        std::string from;   // the person
    };
    // A received message, with the opened bytes of a voice message or a file.
    struct Message {
        ChatMessage message;
        std::optional<Bytes> audio;
        std::optional<Bytes> file;
    };
    // The sender changed the text of one of their messages.
    struct Edit {
        std::string conversation, original, text, from;
    };
    // One signed to-do operation, as it was sealed; the to-do service checks and applies it.
    struct Todo {
        std::string conversation;
        Bytes content;
        std::string person, device;
        std::optional<std::string> sentAt;
        std::optional<std::int64_t> seq, epoch;
    };
    // A quiet to-do line another member's device wrote.
    struct TodoNotice {
        std::string conversation, item, text;
        std::optional<TodoNoticeStatus> status;
        std::string from, ref;
    };
    // A group's name and look as its owner or an admin sent them.
    struct GroupName {
        std::string conversation, name;
        std::optional<GroupSettings> style;
    };

    // A friendship that ended: the friend conversation leaves the contacts.
    struct ContactRemoved {
        std::string conversation;
    };
    // The waiting friend requests, always the whole list.
    struct Requests {
        std::vector<FriendRequest> list;
    };

    // One reading of the person's devices waiting for approval, and this computer's own waiting entry.
    struct Devices {
        std::vector<PendingDevice> waiting;
        std::optional<PendingDevice> selfPending;
    };
    // The user's own sticker as the server holds it.
    struct OwnSelfieItem {
        OwnSelfie selfie;
    };
    // The group invitations waiting for the user, always the whole list.
    struct GroupInvites {
        std::vector<GroupInvite> list;
    };

    std::variant<Invites, ContactItem, Access, Notice, Signal, Message, Edit, Todo, TodoNotice, GroupName, ContactRemoved,
                 Requests, Devices, OwnSelfieItem, GroupInvites>
        item;

    static Incoming notice(std::string conversation, std::string text) {
        return {Notice{std::move(conversation), std::move(text)}};
    }
    const Notice* asNotice() const { return std::get_if<Notice>(&item); }
    const Signal* asSignal() const { return std::get_if<Signal>(&item); }
    const Message* asMessage() const { return std::get_if<Message>(&item); }
};
