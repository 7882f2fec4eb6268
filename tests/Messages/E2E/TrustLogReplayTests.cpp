// Replay of signed trust logs: every record kind accepted and voided for each of its reasons, the
// undo window, contests and their sweep, the recovery key's one-time rights, rate limits, and the
// head chain reported without voiding anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TrustLogBuilder.h"

using DeviceTrust::Removal;
using DeviceTrust::Replay;
using DeviceTrust::VoidRecord;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using TrustTest::kHour;
using TrustTest::kStart;
using TrustTest::LogBuilder;
using TrustTest::TestDevice;

namespace {
class TrustLogReplay : public testing::Test {
protected:
    Replay run(std::int64_t nowMs) const { return DeviceTrust::replay(log.personId(), log.records(), nowMs); }
    Replay runAt(std::int64_t hours) const { return run(kStart + hours * kHour); }

    std::vector<std::string> acceptedIds(const Replay& r) const {
        std::vector<std::string> ids;
        for (const auto& [id, key] : r.accepted) ids.push_back(id);
        return ids;
    }

    static std::vector<std::string> sorted(std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    const TestDevice a = TestDevice::make(1), b = TestDevice::make(2), c = TestDevice::make(3),
                     d = TestDevice::make(4), e = TestDevice::make(5), f = TestDevice::make(6),
                     g = TestDevice::make(7), recoveryKey = TestDevice::make(50), secondKey = TestDevice::make(51);
    LogBuilder log;
};
}

TEST_F(TrustLogReplay, EmptyLogMeansNothing) {
    const Replay r = run(kStart);
    EXPECT_EQ(r, Replay{});
    EXPECT_EQ(r.head, DeviceTrust::zeroHead);
    EXPECT_THAT(r.accepted, IsEmpty());
    EXPECT_EQ(r.recovery, std::nullopt);
}

TEST_F(TrustLogReplay, RootsOnlyLeadTheLog) {
    auto malformed = LogBuilder::about("root", g, kStart);
    malformed.publicKey.reset();
    log.add(malformed, nullptr);
    log.root(a);
    log.root(b);
    log.endorse(a, c, kStart + kHour);
    log.root(d);
    const Replay r = runAt(2);
    EXPECT_THAT(r.anchors, ElementsAre(E2E::Anchor{a.id, a.publicKey}, E2E::Anchor{b.id, b.publicKey}));
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{1, "kind"}, VoidRecord{5, "root"}));
    EXPECT_EQ(acceptedIds(r), sorted({a.id, b.id, c.id}));
    EXPECT_EQ(r.accepted.at(c.id), c.publicKey);
    EXPECT_EQ(r.head, log.head());
    EXPECT_THAT(r.headMismatch, IsEmpty());
}

TEST_F(TrustLogReplay, VoidReasonsOfRootsAndEndorsements) {
    log.root(a);
    auto foreignKey = LogBuilder::about("root", b, kStart);
    foreignKey.deviceId = c.id;
    log.add(foreignKey, nullptr);                       // 2: id of another key
    log.root(a);                                        // 3: already known
    log.endorse(b, d, kStart + kHour);                  // 4: signer not accepted
    auto wrongKey = LogBuilder::signedAbout("endorse", a, d, kStart + kHour);
    wrongKey.publicKey = e.publicKey;
    log.add(wrongKey, &a);                              // 5: key of another device
    log.endorse(a, a, kStart + kHour);                  // 6: already known
    auto forged = LogBuilder::signedAbout("endorse", a, d, kStart + kHour);
    log.add(forged, &b);                                // 7: signed by the wrong key
    auto stalePrev = LogBuilder::signedAbout("endorse", a, d, kStart + kHour);
    stalePrev.prev = log.records()[4].head;             // the head two records back
    log.add(stalePrev, &a);                             // 8
    auto unknownKind = LogBuilder::signedAbout("rename", a, d, kStart + kHour);
    unknownKind.sig = "c2ln";
    log.add(unknownKind, nullptr);                      // 9
    const Replay r = runAt(2);
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{2, "key"}, VoidRecord{3, "subject"}, VoidRecord{4, "signer"},
                                     VoidRecord{5, "key"}, VoidRecord{6, "subject"}, VoidRecord{7, "signature"},
                                     VoidRecord{8, "prev"}, VoidRecord{9, "kind"}));
    EXPECT_EQ(acceptedIds(r), std::vector{a.id});
}

TEST_F(TrustLogReplay, StoredHeadsAreReportedNotEnforced) {
    log.root(a);
    log.endorse(a, b, kStart + kHour);
    log.endorse(a, c, kStart + kHour);
    log.records()[1].head = std::string(64, 'f');
    log.records()[2].head.reset();
    const Replay r = runAt(2);
    EXPECT_THAT(r.headMismatch, ElementsAre(2, 3));
    EXPECT_THAT(r.voids, IsEmpty());
    EXPECT_EQ(acceptedIds(r), sorted({a.id, b.id, c.id}));
    EXPECT_EQ(r.head, DeviceTrust::recordHead(DeviceTrust::recordHead(log.records()[0].head.value(), log.records()[1]),
                                              log.records()[2]));
}

TEST_F(TrustLogReplay, FifthEndorsementInADayIsHeldBack) {
    log.root(a);
    const TestDevice more[] = {TestDevice::make(20), TestDevice::make(21), TestDevice::make(22), TestDevice::make(23),
                               TestDevice::make(24), TestDevice::make(25), TestDevice::make(26)};
    for (int i = 0; i < 4; ++i) log.endorse(a, more[i], kStart + (i + 1) * kHour);   // 2..5
    log.endorse(a, more[4], kStart + 5 * kHour);                                       // 6: fifth in 24 hours
    log.endorseFormatOne(a, more[5], kStart + 6 * kHour);                              // 7: format 1 is never held back
    log.endorse(a, more[6], kStart + 25 * kHour);                                      // 8: 3..5 and 7 are near
    const Replay r = runAt(26);
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{6, "rate"}, VoidRecord{8, "rate"}));
    EXPECT_EQ(r.endorsements.size(), 5u);
    EXPECT_EQ(r.endorsements.back().deviceId, more[5].id);

    // Once the first of them is 24 hours old, one more passes.
    log.records().pop_back();
    log.endorse(a, more[6], kStart + 26 * kHour);
    EXPECT_THAT(runAt(27).voids, ElementsAre(VoidRecord{6, "rate"}));
}

TEST_F(TrustLogReplay, OneRemovalPerDayUnlessTheFirstWasContested) {
    for (const TestDevice* x : {&a, &b, &c, &d}) log.root(*x);
    const auto removal = log.remove(a, b, kStart + kHour);   // 5
    LogBuilder second = log;
    second.remove(d, c, kStart + 2 * kHour);                 // 6, by someone else
    const Replay held = DeviceTrust::replay(second.personId(), second.records(), kStart + 3 * kHour);
    EXPECT_THAT(held.voids, ElementsAre(VoidRecord{6, "rate"}));

    log.contest(b, removal, kStart + 2 * kHour);             // 6
    log.remove(d, c, kStart + 3 * kHour);                    // 7
    const Replay r = runAt(4);
    EXPECT_THAT(r.voids, IsEmpty());
    EXPECT_EQ(r.removals.size(), 2u);
}

TEST_F(TrustLogReplay, SelfRemovalIsFinal) {
    log.root(a);
    log.root(b);
    const auto removal = log.remove(b, b, kStart + kHour);
    log.restore(a, b, removal, kStart + 2 * kHour);
    log.remove(c, c, kStart + 2 * kHour);                   // not accepted
    const Replay r = runAt(3);
    EXPECT_THAT(r.revoked, ElementsAre(b.id));
    EXPECT_THAT(r.removed, IsEmpty());
    EXPECT_THAT(r.removals, IsEmpty());
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{4, "subject"}, VoidRecord{5, "signer"}));
}

TEST_F(TrustLogReplay, RemovalWaitsOutItsUndoWindow) {
    log.root(a);
    log.root(b);
    const auto removal = log.remove(a, b, kStart + kHour);
    const std::int64_t removedAt = kStart + kHour;

    const Replay inside = run(removedAt + 47 * kHour);
    EXPECT_THAT(inside.removed, ElementsAre(Removal{b.id, removal, removedAt}));
    EXPECT_THAT(inside.revoked, IsEmpty());
    const Replay closed = run(removedAt + 48 * kHour);
    EXPECT_THAT(closed.removed, IsEmpty());
    EXPECT_THAT(closed.revoked, ElementsAre(b.id));

    LogBuilder late = log;
    late.restore(a, b, removal, removedAt + 48 * kHour);
    const Replay tooLate = DeviceTrust::replay(late.personId(), late.records(), removedAt + 49 * kHour);
    EXPECT_THAT(tooLate.voids, ElementsAre(VoidRecord{4, "window"}));
    EXPECT_THAT(tooLate.revoked, ElementsAre(b.id));

    log.restore(a, b, removal + 1, removedAt + 47 * kHour);   // names no removal
    log.restore(a, b, removal, removedAt + 47 * kHour);
    const Replay back = run(removedAt + 100 * kHour);
    EXPECT_THAT(back.voids, ElementsAre(VoidRecord{4, "subject"}));
    EXPECT_EQ(back.accepted.at(b.id), b.publicKey);
    EXPECT_THAT(back.restores, ElementsAre(DeviceTrust::Restore{5, b.id, removal}));
    EXPECT_THAT(back.revoked, IsEmpty());
}

TEST_F(TrustLogReplay, ContestTakesOutTheRemoverAndItsRecentEndorsements) {
    log.root(a);
    log.root(b);
    log.endorse(a, e, kStart);                                        // 3: too old to be swept
    log.endorse(a, c, kStart + 50 * kHour);                           // 4: by the remover
    log.endorse(b, d, kStart + 51 * kHour);                           // 5: by the contesting device
    const auto removal = log.remove(a, b, kStart + 52 * kHour);       // 6
    const auto contest = log.contest(b, removal, kStart + 60 * kHour);   // 7
    log.contest(b, removal, kStart + 61 * kHour);                     // 8: again
    const Replay r = runAt(62);
    EXPECT_THAT(r.disputes, ElementsAre(contest));
    EXPECT_THAT(r.contests, ElementsAre(Pair(removal, contest)));
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{8, "contested"}));
    EXPECT_EQ(acceptedIds(r), std::vector{e.id});
    std::vector<Removal> expected = {{a.id, contest, kStart + 60 * kHour},
                                     {b.id, removal, kStart + 52 * kHour},
                                     {c.id, contest, kStart + 60 * kHour},
                                     {d.id, contest, kStart + 60 * kHour}};
    std::sort(expected.begin(), expected.end(), [](auto& x, auto& y) { return x.deviceId < y.deviceId; });
    EXPECT_EQ(r.removed, expected);

    // A restore naming the contest brings back a device the contest took out.
    log.restore(e, c, contest, kStart + 62 * kHour);
    EXPECT_EQ(runAt(63).accepted.count(c.id), 1u);
}

TEST_F(TrustLogReplay, ContestVoidReasons) {
    for (const TestDevice* x : {&a, &b, &c}) log.root(*x);
    const auto first = log.remove(a, b, kStart + kHour);                 // 4
    log.restore(c, b, first, kStart + 2 * kHour);                        // 5
    log.remove(a, b, kStart + 26 * kHour);                               // 6
    log.contest(b, first, kStart + 27 * kHour);                          // 7: a removal since replaced
    log.contest(c, first, kStart + 27 * kHour);                          // 8: another device's removal
    auto byOther = LogBuilder::signedAbout("contest", c, b, kStart + 27 * kHour);
    byOther.deviceId = b.id;
    byOther.publicKey.reset();
    byOther.refSeq = 6;
    log.add(byOther, &c);                                                // 9: not signed by the removed device
    auto forward = LogBuilder::signedAbout("contest", b, b, kStart + 27 * kHour);
    forward.publicKey.reset();
    forward.refSeq = 10;
    log.add(forward, &b);                                                // 10: refers to itself
    log.contest(b, 6, kStart + 74 * kHour);                              // 11: 48 hours after
    const Replay r = runAt(75);
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{7, "subject"}, VoidRecord{8, "subject"}, VoidRecord{9, "signer"},
                                     VoidRecord{10, "subject"}, VoidRecord{11, "window"}));
    EXPECT_THAT(r.disputes, IsEmpty());
}

TEST_F(TrustLogReplay, RecoveryKeyMayRemoveOnceAndEndorseOnce) {
    for (const TestDevice* x : {&a, &b, &c, &d}) log.root(*x);
    log.recovery(a, recoveryKey, kStart);                            // 5
    log.remove(recoveryKey, b, kStart + kHour);                      // 6
    log.remove(recoveryKey, c, kStart + 30 * kHour);                 // 7: right used up
    log.endorseFormatOne(recoveryKey, e, kStart + 30 * kHour);       // 8: format 2 only
    log.endorse(recoveryKey, e, kStart + 30 * kHour);                // 9
    log.endorse(recoveryKey, f, kStart + 31 * kHour);                // 10: right used up
    const Replay r = runAt(32);
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{7, "signer"}, VoidRecord{8, "signer"}, VoidRecord{10, "signer"}));
    EXPECT_EQ(r.recovery, (DeviceTrust::RecoveryKey{recoveryKey.id, recoveryKey.publicKey, a.id, false, false}));
    EXPECT_THAT(r.removals, ElementsAre(DeviceTrust::RemovalRecord{6, recoveryKey.id, b.id, kStart + kHour}));
    EXPECT_EQ(r.accepted.count(e.id), 1u);
    EXPECT_EQ(r.accepted.count(recoveryKey.id), 0u);

    // Equality sees the recovery key's rights.
    Replay other = r;
    other.recovery->canRemove = true;
    EXPECT_NE(other, r);
}

TEST_F(TrustLogReplay, RecoveryKeysRetire) {
    log.root(a);
    log.root(b);
    log.recovery(b, recoveryKey, kStart);                  // 3
    log.recovery(a, secondKey, kStart + kHour);            // 4: replaces the first
    log.endorse(a, recoveryKey, kStart + 2 * kHour);       // 5: a retired id never comes back
    log.recovery(a, recoveryKey, kStart + 2 * kHour);      // 6
    log.recovery(c, g, kStart + 2 * kHour);                // 7: signer not accepted
    const Replay replaced = runAt(3);
    EXPECT_THAT(replaced.retired, ElementsAre(recoveryKey.id));
    EXPECT_EQ(replaced.recovery->deviceId, secondKey.id);
    EXPECT_EQ(replaced.recovery->addedBy, a.id);
    EXPECT_THAT(replaced.voids, ElementsAre(VoidRecord{5, "subject"}, VoidRecord{6, "subject"}, VoidRecord{7, "signer"}));

    // Removing the device that added the key retires it.
    log.remove(b, a, kStart + 3 * kHour);
    const Replay r = runAt(4);
    EXPECT_EQ(r.recovery, std::nullopt);
    EXPECT_EQ(r.retired, sorted({recoveryKey.id, secondKey.id}));
}

TEST_F(TrustLogReplay, SignaturesAreSkippedOnlyOnRequest) {
    log.root(a);
    auto unsignedEndorsement = LogBuilder::signedAbout("endorse", a, b, kStart + kHour);
    unsignedEndorsement.sig = "c2lnbmF0dXJl";
    log.add(unsignedEndorsement, nullptr);
    auto forgedRemoval = LogBuilder::signedAbout("remove", c, b, kStart + kHour);
    forgedRemoval.by = a.id;
    log.add(forgedRemoval, &c);
    auto noSig = LogBuilder::signedAbout("endorse", a, d, kStart + kHour);
    log.add(noSig, nullptr);

    const Replay checked = runAt(2);
    EXPECT_THAT(checked.voids, ElementsAre(VoidRecord{2, "signature"}, VoidRecord{3, "subject"}, VoidRecord{4, "kind"}));

    const Replay skipped = DeviceTrust::replay(log.personId(), log.records(), kStart + 2 * kHour,
                                               DeviceTrust::SignatureChecksForTests::skipped());
    EXPECT_THAT(skipped.voids, ElementsAre(VoidRecord{4, "kind"}));
    EXPECT_THAT(skipped.removed, ElementsAre(Removal{b.id, 3, kStart + kHour}));
}

TEST_F(TrustLogReplay, RevokedListsEachDeviceOnceInByteOrder) {
    for (const TestDevice* x : {&a, &b, &c, &d}) log.root(*x);
    log.remove(d, d, kStart + kHour);
    log.remove(b, b, kStart + kHour);
    log.remove(a, c, kStart + kHour);
    log.remove(c, c, kStart + 2 * kHour);   // c is already out
    const Replay r = runAt(100);
    EXPECT_EQ(r.revoked, sorted({b.id, c.id, d.id}));
    EXPECT_THAT(r.voids, ElementsAre(VoidRecord{8, "signer"}));
    EXPECT_EQ(acceptedIds(r), std::vector{a.id});
}
