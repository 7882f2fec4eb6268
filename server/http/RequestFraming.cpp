#include "http/RequestFraming.h"

#include <algorithm>
#include <charconv>

#include "Base/core/Text.h"

namespace {

// A chunk-size line is a handful of hex digits and rarely an extension; past this it is no chunk.
constexpr std::size_t kMaxChunkLine = 4096;
constexpr std::size_t kMaxLengthDigits = 19;   // fits in 64 bits

using Refusal = RequestFraming::Refusal;

Refusal malformed(std::string message) { return {400, "bad_request", std::move(message)}; }
Refusal headersTooLarge() { return {431, "headers_too_large", "The request headers are too large."}; }
Refusal bodyTooLarge() { return {413, "too_large", "The request body is too large."}; }

// RFC 9110 token characters: what a method and a header name are made of.
bool isToken(std::string_view text) {
    static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

bool isRequestLine(std::string_view line) {
    const auto words = Text::split(line, ' ');
    if (words.size() != 3 || !isToken(words[0]) || words[1].empty()) return false;
    const bool plainTarget = std::none_of(words[1].begin(), words[1].end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
    return plainTarget && (words[2] == "HTTP/1.1" || words[2] == "HTTP/1.0");
}

// The line ending at the last byte of `text` (a "\n"), without its line end.
std::string_view lastLine(const std::string& text, std::size_t start) {
    std::string_view line(text.data() + start, text.size() - start - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

RequestFraming::RequestFraming(RequestLimits limits) : limits_(limits) {}

std::optional<std::string> RequestFraming::nextRequestLine() {
    if (requestLines_.empty()) return std::nullopt;
    auto line = std::move(requestLines_.front());
    requestLines_.pop_front();
    return line;
}

RequestFraming::Progress RequestFraming::take(std::string_view bytes) {
    Progress progress;
    std::size_t& at = progress.used;
    while (at < bytes.size() && stage_ != Stage::Refused) {
        std::optional<Refusal> refusal;
        if (stage_ == Stage::Body)
            at = takeBody(bytes, at, progress, refusal);
        else
            refusal = takeHeaderByte(bytes[at++], progress);
        if (refusal) {
            stage_ = Stage::Refused;
            progress.refusal = std::move(refusal);
        }
    }
    return progress;
}

std::optional<Refusal> RequestFraming::takeHeaderByte(char c, Progress& progress) {
    if (stage_ == Stage::Idle) {
        // Line ends between requests are allowed and skipped.
        if (c == '\r' || c == '\n') return std::nullopt;
        stage_ = Stage::Headers;
    }
    head_ += c;
    if (head_.size() > limits_.maxHeaderBytes) return headersTooLarge();
    if (c != '\n') return std::nullopt;
    const auto line = lastLine(head_, lineStart_);
    lineStart_ = head_.size();
    if (line.empty()) return endHeaderBlock(progress);
    return takeLine(line);
}

std::optional<Refusal> RequestFraming::takeLine(std::string_view line) {
    if (!requestLine_) {
        if (!isRequestLine(line)) return malformed("The request line is not an HTTP/1.1 request line.");
        requestLine_ = std::string(line);
        return std::nullopt;
    }
    if (++headerLines_ > limits_.maxHeaderCount) return headersTooLarge();
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
        return malformed("A header line is not a name and a value.");
    const auto name = Text::asciiLowered(line.substr(0, colon));
    const auto value = Text::trimmedSpacesAndTabs(line.substr(colon + 1));
    if (name == "content-length") {
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (value.empty() || value.size() > kMaxLengthDigits || error != std::errc() ||
            end != value.data() + value.size() || (contentLength_ && *contentLength_ != length))
            return malformed("The Content-Length header is not one decimal length.");
        contentLength_ = length;
    } else if (name == "transfer-encoding") {
        if (transferEncoding_) return malformed("The Transfer-Encoding header is given twice.");
        transferEncoding_ = Text::asciiLowered(value);
    }
    return std::nullopt;
}

std::optional<Refusal> RequestFraming::endHeaderBlock(Progress& progress) {
    progress.headersEnded = true;
    requestLines_.push_back(*requestLine_);
    const auto routeLimit = limits_.routeBodyBytes ? limits_.routeBodyBytes(*requestLine_) : std::nullopt;
    bodyLimit_ = routeLimit.value_or(limits_.maxBodyBytes);
    if (transferEncoding_) {
        // Two framings of one body are how requests get smuggled past a server; only chunked is spoken.
        if (*transferEncoding_ != "chunked" || contentLength_)
            return malformed("Only a chunked Transfer-Encoding without a Content-Length is taken.");
        stage_ = Stage::Body;
        bodyPart_ = BodyPart::ChunkSize;
        head_.clear();
        lineStart_ = 0;
        return std::nullopt;
    }
    if (contentLength_ && *contentLength_ > bodyLimit_) return bodyTooLarge();
    if (contentLength_ && *contentLength_ > 0) {
        stage_ = Stage::Body;
        bodyPart_ = BodyPart::Length;
        bodyLeft_ = *contentLength_;
        return std::nullopt;
    }
    endRequest(progress);
    return std::nullopt;
}

std::size_t RequestFraming::takeBody(std::string_view bytes, std::size_t at, Progress& progress,
                                     std::optional<Refusal>& refusal) {
    if (bodyPart_ == BodyPart::Length || bodyPart_ == BodyPart::ChunkData) {
        const auto taken = std::min<std::uint64_t>(bodyLeft_, bytes.size() - at);
        bodyLeft_ -= taken;
        if (bodyLeft_ == 0) {
            if (bodyPart_ == BodyPart::Length)
                endRequest(progress);
            else
                bodyPart_ = BodyPart::ChunkDataEnd;
        }
        return at + static_cast<std::size_t>(taken);
    }
    const char c = bytes[at];
    head_ += c;
    switch (bodyPart_) {
    case BodyPart::ChunkDataEnd:
        if (head_ == "\r\n" || head_ == "\n") {
            head_.clear();
            bodyPart_ = BodyPart::ChunkSize;
        } else if (head_ != "\r") {
            refusal = malformed("A chunk does not end where its size says.");
        }
        break;
    case BodyPart::ChunkSize:
        if (head_.size() > kMaxChunkLine)
            refusal = malformed("A chunk-size line is too long.");
        else if (c == '\n')
            refusal = takeChunkLine();
        break;
    case BodyPart::Trailers:
        if (head_.size() > limits_.maxHeaderBytes) {
            refusal = headersTooLarge();
        } else if (c == '\n') {
            const bool blank = lastLine(head_, lineStart_).empty();
            lineStart_ = head_.size();
            if (blank)
                endRequest(progress);
            else if (++headerLines_ > limits_.maxHeaderCount)
                refusal = headersTooLarge();
        }
        break;
    default:
        break;
    }
    return at + 1;
}

std::optional<Refusal> RequestFraming::takeChunkLine() {
    const auto line = lastLine(head_, 0);
    const auto digits = line.substr(0, line.find_first_of("; \t"));
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return malformed("A chunk-size line is not a hexadecimal size.");
    // Refused on the size it announces, before any of the chunk is read.
    if (size > bodyLimit_ - bodySeen_) return bodyTooLarge();
    bodySeen_ += size;
    head_.clear();
    lineStart_ = 0;
    if (size == 0) {
        bodyPart_ = BodyPart::Trailers;
    } else {
        bodyPart_ = BodyPart::ChunkData;
        bodyLeft_ = size;
    }
    return std::nullopt;
}

void RequestFraming::endRequest(Progress& progress) {
    stage_ = Stage::Idle;
    head_.clear();
    lineStart_ = 0;
    headerLines_ = 0;
    requestLine_.reset();
    contentLength_.reset();
    transferEncoding_.reset();
    bodyLeft_ = 0;
    bodySeen_ = 0;
    progress.requestEnded = true;
}
