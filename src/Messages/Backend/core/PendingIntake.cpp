#include "Messages/Backend/core/PendingIntake.h"

#include "Api/core/ApiError.h"
#include "Base/core/JsonReader.h"
#include "Messages/E2E/core/MessageCrypto.h"

#include <algorithm>

namespace PendingIntake {

bool isPassing(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NotNow&) {
        return true;
    } catch (const ApiError& e) {
        if (!e.status || *e.status == 0 || *e.status >= 500) return true;
        return *e.status == 401 || *e.status == 403 || *e.status == 408 || *e.status == 425 || *e.status == 429;
    } catch (...) {
        return false;
    }
}

Verdict verdict(const std::exception_ptr& error, int tries) {
    try {
        std::rethrow_exception(error);
    } catch (const E2E::Failure& failure) {
        if (failure.kind() == E2E::Failure::Kind::unknownVersion) return {Verdict::Kind::park, Reason::newerVersion};
    } catch (const HoldForAccept&) {
        return {Verdict::Kind::park, Reason::codeChanged};
    } catch (...) {
    }
    if (!isPassing(error)) return {Verdict::Kind::drop, Reason::unavailable};
    if (tries < kTriesBeforeParking) return {Verdict::Kind::retry, Reason::unavailable};
    return {Verdict::Kind::park, Reason::unavailable};
}

std::string currentBuild(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    return version.value_or("?") + " (" + build.value_or("?") + ")";
}

std::vector<Parked> pruned(std::vector<Parked> list, MessageDate now) {
    const double nowMs = MessageDates::ms(now);
    std::erase_if(list, [&](const Parked& p) { return (nowMs - MessageDates::ms(p.at)) / 1000.0 >= kParkedLifeSeconds; });
    return list;
}

std::string sender(const Parked& parked) {
    const auto raw = JsonReader::tryParse(std::span<const std::uint8_t>(parked.raw.data(), parked.raw.size()));
    if (raw && raw->is_object()) {
        const auto it = raw->find("sender");
        if (it != raw->end() && it->is_object()) {
            const auto person = it->find("personId");
            if (person != it->end() && person->is_string()) return person->get<std::string>();
        }
    }
    return parked.person.value_or(std::string());
}

std::vector<Parked> adding(Parked parked, std::vector<Parked> list, MessageDate now) {
    std::erase_if(list, [&](const Parked& p) { return p.id == parked.id; });
    const auto who = sender(parked);
    list.push_back(std::move(parked));
    list = pruned(std::move(list), now);
    auto count = static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const Parked& p) { return sender(p) == who; }));
    while (count > kParkedPerSender) {
        const auto first = std::find_if(list.begin(), list.end(), [&](const Parked& p) { return sender(p) == who; });
        list.erase(first);
        --count;
    }
    return list;
}

}
