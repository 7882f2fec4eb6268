#include "platform/linux/JournalSystemLog.h"

#include "Base/core/SystemLog.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

namespace JournalSystemLog {
namespace {
bool journalListening() {
    struct stat info {};
    return stat("/dev/log", &info) == 0 && S_ISSOCK(info.st_mode);
}

void toStandardError(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
}

void install() {
    const bool journal = journalListening();
    if (journal) openlog("quillory", LOG_PID, LOG_USER);
    SystemLog::setSink([journal](std::string_view line) {
        if (journal) syslog(LOG_USER | LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
        toStandardError(line);
    });
}
}
