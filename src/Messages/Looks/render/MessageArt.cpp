#include "Messages/Looks/render/MessageArt.h"

#include "Messages/Store/core/MessageStore.h"

namespace MessageArt {
QImage image(const MessageStore& store, std::string_view id) {
    const auto data = store.artData(id);
    if (!data) return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(data->data()), static_cast<int>(data->size()));
}
}
