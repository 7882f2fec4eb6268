#pragma once
// What the messaging backend learns for the app, handed to the messages service in batches: the
// invitations left, a contact (with its picture) or one that ended, the waiting friend requests, the
// person's messaging access, quiet notice lines, opened messages and the signals that pass through a
// conversation.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/Contact.h"
#include "Messages/Store/core/FriendRecords.h"
#include "Messages/Store/core/MessageSignal.h"
#include "Messages/Store/core/PeopleRecords.h"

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
    // An envelope that opened: its sealed content as it was sent, with what the relay said of it.
    struct Opened {
        std::string serverId, conversation, senderPerson, senderDevice, cls;
        Bytes content;
        std::int64_t sentAtMs = 0;
        std::optional<std::int64_t> seq;   // the relay's sequence number; read marks name it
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

    std::variant<Invites, ContactItem, Access, Notice, Signal, Opened, ContactRemoved, Requests, Devices, OwnSelfieItem,
                 GroupInvites>
        item;

    static Incoming notice(std::string conversation, std::string text) {
        return {Notice{std::move(conversation), std::move(text)}};
    }
    const Notice* asNotice() const { return std::get_if<Notice>(&item); }
    const Signal* asSignal() const { return std::get_if<Signal>(&item); }
    const Opened* asOpened() const { return std::get_if<Opened>(&item); }
};
