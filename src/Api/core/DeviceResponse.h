#pragma once
// The server's answers about this device: its registration and its deletion.
#include <string>

#include <nlohmann/json_fwd.hpp>

// The answer of POST /v1/devices.
struct DeviceResponse {
    std::string deviceId;
};
// The answer of DELETE /v1/device.
struct DeletedResponse {
    bool deleted = false;
};
void from_json(const nlohmann::json& j, DeviceResponse& response);
void to_json(nlohmann::json& j, const DeviceResponse& response);
void from_json(const nlohmann::json& j, DeletedResponse& response);
void to_json(nlohmann::json& j, const DeletedResponse& response);
