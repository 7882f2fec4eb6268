#include "Messages/Backend/core/PendingIntake.h"

#include "Api/core/ApiError.h"
#include "Messages/E2E/core/MessageCrypto.h"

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

}
