#pragma once
// What the messaging backend learns for the app, handed to the messages service in batches: the
// invitations left, a contact (with its picture), the person's messaging access, quiet notice lines,
// opened messages and the signals that pass through a conversation.
#include <optional>
#include <string>
#include <variant>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/Contact.h"
#include "Messages/Store/core/MessageSignal.h"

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

    std::variant<Invites, ContactItem, Access, Notice, Signal, Opened> item;

    static Incoming notice(std::string conversation, std::string text) {
        return {Notice{std::move(conversation), std::move(text)}};
    }
    const Notice* asNotice() const { return std::get_if<Notice>(&item); }
    const Signal* asSignal() const { return std::get_if<Signal>(&item); }
    const Opened* asOpened() const { return std::get_if<Opened>(&item); }
};
