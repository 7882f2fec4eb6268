#include "Messages/Backend/app/MessagesSelfTest.h"

#include <iostream>
#include <string>

#include "Messages/Backend/app/TrustSelfTest.h"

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
    for (const auto& [description, passed] : TrustSelfTest::cases()) record("trust: " + description, passed, "");
    out << count << " cases, " << (allHold ? "all hold" : "some failed") << std::endl;
    return allHold;
}

bool messages() { return messages(std::cout); }

}
