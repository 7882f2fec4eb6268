#pragma once
// Follows the HTTP/1.1 requests of one connection byte for byte as they arrive, ahead of the HTTP
// server that buffers each request whole. It keeps nothing of a body but its length, so a request that
// breaks a limit is refused while only its header block has been held: a declared oversize body
// before any of it is read, a chunked body as soon as it passes the limit, an endless header block at
// its cap. Plain C++: the front feeds it and acts on what it says.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct RequestLimits {
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;   // request line and header lines together
    static constexpr std::size_t kMaxHeaderCount = 100;
    static constexpr std::size_t kMaxBodyBytes = 1 << 20;       // the largest body any route takes

    std::size_t maxHeaderBytes = kMaxHeaderBytes;
    std::size_t maxHeaderCount = kMaxHeaderCount;
    std::size_t maxBodyBytes = kMaxBodyBytes;
    // A route's own cap in place of maxBodyBytes, looked up from the request line as written
    // ("POST /v1/x HTTP/1.1"); nothing keeps maxBodyBytes. Routes that take more than most (a sealed
    // blob, a selfie) are then not cut off at the door, and the rest keep the small cap.
    std::function<std::optional<std::size_t>(std::string_view requestLine)> routeBodyBytes;
};

class RequestFraming {
public:
    // Between requests, inside a header block (request line included), inside a body, or refused
    // (nothing further on the connection is looked at).
    enum class Stage { Idle, Headers, Body, Refused };

    // Why the connection's next request is refused: 400 "bad_request" (not HTTP/1.x framing), 413
    // "too_large" (a body over the limit, declared or arriving), 431 "headers_too_large".
    struct Refusal {
        int status;
        std::string code;
        std::string message;
    };

    // What one call of take() saw.
    struct Progress {
        std::optional<Refusal> refusal;
        bool headersEnded = false;   // some header block ended
        bool requestEnded = false;   // some request ended whole
        std::size_t used = 0;        // bytes of the input followed; after a refusal, those up to it
    };

    explicit RequestFraming(RequestLimits limits = {});

    // Follows the next bytes of the connection.
    Progress take(std::string_view bytes);

    Stage stage() const { return stage_; }
    // The Content-Length of the request being read, once its header has been seen.
    std::optional<std::uint64_t> declaredLength() const { return contentLength_; }
    // The request line of each request whose header block has ended, oldest first, as written.
    std::optional<std::string> nextRequestLine();

private:
    enum class BodyPart { Length, ChunkSize, ChunkData, ChunkDataEnd, Trailers };

    std::optional<Refusal> takeHeaderByte(char c, Progress& progress);
    std::optional<Refusal> takeLine(std::string_view line);
    std::optional<Refusal> endHeaderBlock(Progress& progress);
    // Consumes what it can of `bytes` from `at` on inside a body; answers how far it got.
    std::size_t takeBody(std::string_view bytes, std::size_t at, Progress& progress, std::optional<Refusal>& refusal);
    std::optional<Refusal> takeChunkLine();
    void endRequest(Progress& progress);

    RequestLimits limits_;
    Stage stage_ = Stage::Idle;
    BodyPart bodyPart_ = BodyPart::Length;
    std::string head_;             // the header block so far (or a chunk-size or trailer line)
    std::size_t lineStart_ = 0;    // where the current line of head_ begins
    std::size_t headerLines_ = 0;
    std::optional<std::string> requestLine_;
    std::optional<std::uint64_t> contentLength_;
    std::optional<std::string> transferEncoding_;
    std::uint64_t bodyLeft_ = 0;   // of the declared length, or of the current chunk
    std::uint64_t bodySeen_ = 0;
    std::size_t bodyLimit_ = 0;    // of the request being read
    std::deque<std::string> requestLines_;
};
