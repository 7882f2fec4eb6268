#pragma once
// The pictures the message store keeps for friends, members and the user, as images.
#include <string_view>

#include <QImage>

class MessageStore;

namespace MessageArt {
// The first image of the stored PNG; a null image when there is none or it does not decode.
QImage image(const MessageStore& store, std::string_view id);
}
