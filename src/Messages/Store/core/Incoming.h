#pragma once
// What the messaging backend learns for the app, handed to the messages service in batches: the
// invitations left, a contact (with its picture), the person's messaging access, and quiet notice lines.
#include <optional>
#include <string>
#include <variant>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/AccessInfo.h"
#include "Messages/Store/core/Contact.h"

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

    std::variant<Invites, ContactItem, Access, Notice> item;

    static Incoming notice(std::string conversation, std::string text) {
        return {Notice{std::move(conversation), std::move(text)}};
    }
    const Notice* asNotice() const { return std::get_if<Notice>(&item); }
};
