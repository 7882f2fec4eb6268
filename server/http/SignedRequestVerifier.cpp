#include "http/SignedRequestVerifier.h"

#include <chrono>

#include "store/DeviceRegistry.h"
#include "Api/core/DeviceSignature.h"
#include "http/ServerRouter.h"
#include "http/SignatureChecks.h"

using namespace SignatureChecks;

namespace {
bool changesState(const std::string& method) { return method != "GET" && method != "HEAD"; }
}

std::int64_t SignedRequestVerifier::systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

SignedRequestVerifier::SignedRequestVerifier(DeviceRegistry& devices, Now now) : devices_(devices), now_(std::move(now)) {}

std::string SignedRequestVerifier::verify(const ServerRequest& request) {
    const auto signing = signingHeadersOf(request);
    if (!signing.complete())
        throw refusal("unsigned_request", "This request must be signed by a registered device.");

    const auto key = registeredKey(devices_, *signing.device);
    const auto now = now_();
    const auto timestamp = timestampWithinWindow(*signing.stamp, now);

    const auto text = DeviceSignature::signingText(request.method(), signedPathOf(request), timestamp, request.body());
    if (!signatureMatches(key, text, *signing.signature))
        throw refusal("bad_signature", "The request's signature does not match.");

    if (changesState(request.method())) seen_.rememberOrRefuse(key, *signing.signature, timestamp, now);
    return *signing.device;
}
