#include "routes/DeviceRoutes.h"

#include <cstring>

#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "store/DeviceRegistry.h"
#include "http/ServerRouter.h"
#include "http/SignedRequestVerifier.h"

namespace {
Ed25519::PublicKey publicKeyOf(const ServerRequest& request) {
    const auto& body = request.object();
    const auto text = Decode::lenient<std::string>(body, "publicKey");
    const auto raw = text ? Base64::decode(*text) : std::nullopt;
    Ed25519::PublicKey key{};
    if (!raw || raw->size() != key.size())
        throw HttpError::badRequest("\"publicKey\" must be a 32-byte Ed25519 public key in standard Base64.");
    std::memcpy(key.data(), raw->data(), key.size());
    return key;
}
}

namespace DeviceRoutes {
void add(ServerRouter& router, DeviceRegistry& devices, SignedRequestVerifier& signatures) {
    router.post("/v1/devices", [&devices](const ServerRequest& request) {
        return ServerResponse::json({{"deviceId", devices.add(publicKeyOf(request))}});
    });
    // A device the server does not know is refused as "unknown_device" by the signature check; the
    // client counts that as deleted.
    router.del("/v1/device", [&devices, &signatures](const ServerRequest& request) {
        const auto device = signatures.verify(request);
        devices.remove(device);
        return ServerResponse::json({{"deleted", true}});
    });
}
}
