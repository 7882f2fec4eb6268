#include "Api/core/DeviceResponse.h"

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"

void from_json(const nlohmann::json& j, DeviceResponse& response) {
    response.deviceId = Decode::required<std::string>(j, "deviceId");
}

void to_json(nlohmann::json& j, const DeviceResponse& response) { j = {{"deviceId", response.deviceId}}; }

void from_json(const nlohmann::json& j, DeletedResponse& response) {
    response.deleted = Decode::required<bool>(j, "deleted");
}

void to_json(nlohmann::json& j, const DeletedResponse& response) { j = {{"deleted", response.deleted}}; }
