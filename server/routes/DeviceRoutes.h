#pragma once
// Registration and deletion of devices: POST /v1/devices and the signed DELETE /v1/device.
class DeviceRegistry;
class ServerRouter;
class SignedRequestVerifier;

namespace DeviceRoutes {
void add(ServerRouter& router, DeviceRegistry& devices, SignedRequestVerifier& signatures);
}
