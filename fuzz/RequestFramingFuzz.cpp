// The connection framing on arbitrary bytes. The first byte picks small limits (so every refusal is
// within reach of a short input) and where to split the rest; the bytes are then fed three ways: one
// byte per call (which places each verdict on its byte), whole, and in two pieces. The verdicts must
// agree: the same refusal at the same byte, the same requests ended, the same request lines. A request
// that ends whole is never refused on that byte, and what is kept of a request line stays under the
// header cap.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "http/RequestFraming.h"

namespace {
struct Verdicts {
    std::optional<RequestFraming::Refusal> refusal;
    std::size_t refusedAfter = 0;        // bytes followed up to and including the refused one
    std::vector<bool> ended;             // per call: whether some request ended whole in it
    std::vector<std::string> requestLines;
};

bool sameRefusal(const std::optional<RequestFraming::Refusal>& a, const std::optional<RequestFraming::Refusal>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->status == b->status && a->code == b->code && a->message == b->message);
}

void requireKnown(const RequestFraming::Refusal& refusal) {
    const bool known = (refusal.status == 400 && refusal.code == "bad_request") ||
                       (refusal.status == 413 && refusal.code == "too_large") ||
                       (refusal.status == 431 && refusal.code == "headers_too_large");
    Fuzz::require(known && !refusal.message.empty(), "a refusal with an unknown status or code");
}

void drainLines(RequestFraming& framing, const RequestLimits& limits, Verdicts& out) {
    while (auto line = framing.nextRequestLine()) {
        Fuzz::require(line->size() <= limits.maxHeaderBytes, "a request line kept past the header cap");
        Fuzz::require(line->find_first_of("\r\n") == std::string::npos, "a request line kept with its line end");
        Fuzz::require(line->ends_with(" HTTP/1.1") || line->ends_with(" HTTP/1.0"), "a request line without its version");
        out.requestLines.push_back(std::move(*line));
    }
}

// Feeds `bytes` in the pieces `cuts` marks, collecting what the calls say.
Verdicts feed(std::string_view bytes, const std::vector<std::size_t>& cuts, const RequestLimits& limits, bool perByte) {
    RequestFraming framing(limits);
    Verdicts out;
    std::size_t from = 0;
    auto piece = [&](std::size_t to) {
        const auto progress = Fuzz::noThrow("take()", [&] { return framing.take(bytes.substr(from, to - from)); });
        if (out.refusal) {
            Fuzz::require(progress.used == 0 && !progress.refusal && !progress.requestEnded,
                          "bytes followed after a refusal");
        } else if (progress.refusal) {
            requireKnown(*progress.refusal);
            Fuzz::require(progress.used >= 1 && progress.used <= to - from, "a refusal outside the bytes given");
            Fuzz::require(framing.stage() == RequestFraming::Stage::Refused, "a refusal that does not stop the connection");
            out.refusal = progress.refusal;
            out.refusedAfter = from + progress.used;
            if (perByte) Fuzz::require(!progress.requestEnded, "a request refused on the byte that ended it whole");
        } else {
            Fuzz::require(progress.used == to - from, "bytes left unfollowed without a refusal");
        }
        out.ended.push_back(progress.requestEnded);
        drainLines(framing, limits, out);
        from = to;
    };
    for (const auto cut : cuts) piece(cut);
    piece(bytes.size());
    return out;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input input(data, size);
    const std::uint8_t shape = input.byte();
    RequestLimits limits;
    if (shape & 0x01) {
        limits.maxHeaderBytes = 16 + (shape >> 1) * 4;
        limits.maxHeaderCount = (shape >> 4) + 1;
        limits.maxBodyBytes = (shape >> 2) * 3;
    }
    const std::uint8_t splitAt = input.byte();
    const Bytes rest = input.rest();
    const std::string_view bytes(reinterpret_cast<const char*>(rest.data()), rest.size());

    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < bytes.size(); ++i) everyByte.push_back(i);
    const auto byByte = feed(bytes, everyByte, limits, true);
    const auto whole = feed(bytes, {}, limits, false);
    const std::size_t cut = bytes.empty() ? 0 : splitAt % (bytes.size() + 1);
    const auto split = feed(bytes, {cut}, limits, false);

    for (const auto* other : {&whole, &split}) {
        Fuzz::require(sameRefusal(other->refusal, byByte.refusal), "a refusal that depends on how the bytes arrive");
        Fuzz::require(other->refusedAfter == byByte.refusedAfter, "a refusal on a byte that depends on how the bytes arrive");
        Fuzz::require(other->requestLines == byByte.requestLines, "request lines that depend on how the bytes arrive");
    }
    // Fed byte by byte, each call places the ends of requests; fed whole or in two pieces, each call
    // must say a request ended exactly when one ended on a byte inside it.
    auto endedWithin = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < byByte.ended.size(); ++i)
            if (byByte.ended[i]) return true;
        return false;
    };
    Fuzz::require(whole.ended == std::vector<bool>{endedWithin(0, bytes.size())}, "a request end lost or made up whole");
    Fuzz::require(split.ended == std::vector<bool>{endedWithin(0, cut), endedWithin(cut, bytes.size())},
                  "a request end lost or made up in two pieces");
    // A request ends only after its header block, whose line was kept.
    std::size_t requestsEnded = 0;
    for (const bool e : byByte.ended) requestsEnded += e;
    Fuzz::require(byByte.requestLines.size() >= requestsEnded, "a request ended without a request line");
    return 0;
}
