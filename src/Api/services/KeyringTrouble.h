#pragma once
// Telling the person that the keyring kept Quillory from its key: a locked keyring whose unlock
// prompt was cancelled, or no secret service at all, is theirs to fix, so it reaches the screen and
// not only the logs. Said once, and again only after the key has loaded in between: background calls
// retry on their own and would otherwise repeat it.
#include <QString>

#include <functional>

namespace KeyringTrouble {
// Shows the sentence (the application installs its toast). Runs on the main thread.
using Tell = std::function<void(const QString& sentence)>;

// Installing one starts afresh: the next failure is told.
void setTell(Tell tell);
// A call needed the key and the keyring did not give it; `sentence` is the error's sentence for the
// person. Any thread: the telling is queued on the main thread.
void failed(const QString& sentence);
// The key loaded: the next failure is told again.
void recovered();
}
