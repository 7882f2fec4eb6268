// The receive path's checks at their edges: stamps it keeps or drops, the two edit windows, which
// servers count as production for the format 1 cut, and what becomes of an envelope that failed.
#include <gtest/gtest.h>

#include "Api/core/ApiError.h"
#include "Messages/Backend/core/EnvelopeCut.h"
#include "Messages/Backend/core/PendingIntake.h"
#include "Messages/Backend/core/ReceiveChecks.h"
#include "Messages/E2E/core/MessageCrypto.h"

TEST(ReceiveChecks, StampsAreKeptOnlyInRangeAndShape) {
    struct Case {
        std::string content;
        ReceiveChecks::Stamps stamps;
    };
    const std::string longFk(129, 'a');
    for (const auto& [content, stamps] : std::vector<Case>{
             {R"({"ts":1577836800000,"fk":"k","blobHash":"h"})", {1'577'836'800'000, "k", "h"}},
             {R"({"ts":1577836799999})", {}},
             {R"({"ts":4102444800000})", {4'102'444'800'000, {}, {}}},
             {R"({"ts":4102444800001})", {}},
             {R"({"ts":1700000000000.9})", {1'700'000'000'000, {}, {}}},
             {R"({"ts":true})", {}},
             {R"({"ts":"1700000000000"})", {}},
             {R"({"fk":")" + longFk + R"("})", {}},
             {R"({"fk":""})", {}},
             {R"([1700000000000])", {}},
             {"not json", {}}})
        EXPECT_EQ(ReceiveChecks::stamps(E2E::bytes(content)), stamps) << content;
    // A content over 64 KiB gives nothing, even with a good stamp.
    std::string big = R"({"ts":1700000000000,"pad":")" + std::string(65'536, 'x') + R"("})";
    EXPECT_EQ(ReceiveChecks::stamps(E2E::bytes(big)), ReceiveChecks::Stamps{});
}

TEST(ReceiveChecks, EditsHaveFifteenMinutesByStampAndSixteenByTheServer) {
    ChatMessage original{};
    original.id = "ref-o";
    original.conversation = "cv_f";
    original.kind = ChatMessage::Kind::text;
    original.from = "pe_ada";
    original.sentAt = MessageDates::fromMs(1'700'000'000'000);
    original.ts = 1'700'000'000'000;
    const auto at = [](double ms) { return MessageDates::fromMs(ms); };
    struct Case {
        std::string_view name;
        std::optional<std::int64_t> ts;
        double sentAtMs;
        bool accepted;
    };
    for (const auto& [name, ts, sentAtMs, accepted] : std::vector<Case>{
             {"stamped 900,000 ms after", 1'700'000'900'000, 1'700'000'000'000, true},
             {"stamped 900,001 ms after", 1'700'000'900'001, 1'700'000'000'000, false},
             {"stamped 1 ms before", 1'699'999'999'999, 1'700'000'000'000, false},
             {"no stamp, sent 960 s after", std::nullopt, 1'700'000'960'000, true},
             {"no stamp, sent 961 s after", std::nullopt, 1'700'000'961'000, false},
             {"no stamp, sent before", std::nullopt, 1'699'999'000'000, true}})
        EXPECT_EQ(ReceiveChecks::editAccepted(&original, "pe_ada", "pe_me", "cv_f", "edit", at(sentAtMs), ts), accepted)
            << name;
    EXPECT_FALSE(ReceiveChecks::editAccepted(nullptr, "pe_ada", "pe_me", "cv_f", "edit", at(1'700'000'000'000), {}));
    EXPECT_FALSE(ReceiveChecks::editAccepted(&original, "pe_ada", "pe_me", "cv_f", std::nullopt, at(1'700'000'000'000), {}));
}

TEST(EnvelopeCut, OnlyStagingAndLocalServersKeepReadingFormatOne) {
    struct Case {
        std::optional<std::string_view> server;
        bool production;
    };
    for (const auto& [server, production] : {Case{std::nullopt, true}, Case{"https://quillory.app", true},
                                             Case{"https://example.com/api", true}, Case{"not an address", true},
                                             Case{"https://STAGING-API.quillory.app", false},
                                             Case{"http://localhost:8443", false}, Case{"http://127.0.0.1:8443", false},
                                             Case{"https://[::1]:8443", false}, Case{"https://dev.localhost", false},
                                             Case{"https://server.test", false}, Case{"https://test.example", true}})
        EXPECT_EQ(EnvelopeCut::isProduction(server), production) << server.value_or("(none)");
    EXPECT_EQ(EnvelopeCut::v1Ms(std::nullopt), 0);
    EXPECT_EQ(EnvelopeCut::v1Ms("http://127.0.0.1:8443"), std::nullopt);
}

TEST(PendingIntake, FailedEnvelopesAreParkedRetriedOrDropped) {
    using PendingIntake::Verdict;
    using Reason = PendingIntake::Reason;
    const auto of = [](auto error, int tries) { return PendingIntake::verdict(std::make_exception_ptr(error), tries); };
    EXPECT_EQ(of(E2E::Failure::unknownVersion(3), 1), (Verdict{Verdict::Kind::park, Reason::newerVersion}));
    EXPECT_EQ(of(PendingIntake::HoldForAccept("pe_ada"), 1), (Verdict{Verdict::Kind::park, Reason::codeChanged}));
    EXPECT_EQ(of(PendingIntake::NotNow(), 2).kind, Verdict::Kind::retry);
    EXPECT_EQ(of(PendingIntake::NotNow(), 3), (Verdict{Verdict::Kind::park, Reason::unavailable}));
    EXPECT_EQ(of(ApiError(503, "down", "down"), 1).kind, Verdict::Kind::retry);
    EXPECT_EQ(of(ApiError(std::nullopt, "offline", "offline"), 1).kind, Verdict::Kind::retry);
    EXPECT_EQ(of(ApiError(404, "not_found", "gone"), 1).kind, Verdict::Kind::drop);
    EXPECT_EQ(of(E2E::Failure::malformed("x"), 1).kind, Verdict::Kind::drop);
    for (int status : {401, 403, 408, 425, 429})
        EXPECT_TRUE(PendingIntake::isPassing(std::make_exception_ptr(ApiError(status, "x", "x")))) << status;
}
