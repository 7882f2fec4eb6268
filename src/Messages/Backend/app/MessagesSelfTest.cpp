#include "Messages/Backend/app/MessagesSelfTest.h"

#include <iostream>
#include <string>

#include "Messages/Backend/app/TrustSelfTest.h"
#include "Messages/E2E/app/E2EVectors.h"

namespace SelfTest {

bool messages(std::ostream& out) {
    int count = 0;
    bool allHold = true;
    const auto record = [&](const std::string& name, bool holds, const std::string& detail) {
        ++count;
        if (holds) out << "✓ " << name << "\n";
        else out << "✗ " << name << " (" << detail << ")\n";
        allHold = allHold && holds;
    };
    // The shared vector files first: the formats every client must compute alike.
    const auto search = E2EVectors::find();
    if (const auto& folder = search.found) {
        const auto outcome = E2EVectors::run(*folder);
        for (const auto& failed : outcome.failed) record("shared/e2e: " + failed, false, "");
        std::string families;
        for (const auto& [family, n] : outcome.counts) families += (families.empty() ? "" : ", ") + family + " " + std::to_string(n);
        record("shared/e2e: " + std::to_string(outcome.passed) + " checks hold (" + families + ")",
               outcome.failed.empty() && outcome.passed >= 1, std::to_string(outcome.failed.size()) + " failed");
    } else {
        std::string looked;
        for (const auto& place : search.looked) looked += (looked.empty() ? "looked for " : "; ") + place;
        record("the e2e vector files are found", false, looked.empty() ? "nowhere to look" : looked);
    }
    for (const auto& [description, passed] : TrustSelfTest::cases()) record("trust: " + description, passed, "");
    out << count << " cases, " << (allHold ? "all hold" : "some failed") << std::endl;
    return allHold;
}

bool messages() { return messages(std::cout); }

}
