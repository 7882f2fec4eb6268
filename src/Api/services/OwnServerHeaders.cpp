#include "Api/services/OwnServerHeaders.h"

#include <string_view>

#include "Api/core/DeviceSignature.h"
#include "Api/services/AppBuildHeader.h"
#include "Api/services/TesterHeader.h"

namespace OwnServerHeaders {
namespace {
QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
}

const QList<QByteArray>& names() {
    static const QList<QByteArray> names = {bytes(TesterHeader::kName),
                                            bytes(AppBuildHeader::kHeader),
                                            bytes(DeviceSignature::kDeviceIdHeader),
                                            bytes(DeviceSignature::kTimestampHeader),
                                            bytes(DeviceSignature::kSignatureHeader),
                                            bytes(DeviceSignature::kFeaturesHeader),
                                            "X-Quillory-Nonce",
                                            "X-Quillory-Host-Signed"};
    return names;
}
}
