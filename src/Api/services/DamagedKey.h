#pragma once
// The offer to replace a device key that the keychain holds but that is no key: once per process,
// after the failing call has already returned its failure.
#include <QString>

#include <functional>

namespace DamagedKey {
// Shows the alert (message(), informativeText(), the buttons "Make a New Key" first and "Not Now") and
// answers true for "Make a New Key". Runs on the main thread.
using Ask = std::function<bool()>;

// The application installs its alert here. Installing one starts a new offer.
void setAsk(Ask ask);
// Queues the offer on the main thread and returns at once; runs `reset` when the user chooses a new
// key. Does nothing after the first offer of the process, or while no alert is installed.
void offerReset(std::function<void()> reset);
bool asked();

QString message();
QString informativeText();
QString makeNewKeyButton();
QString notNowButton();
}
