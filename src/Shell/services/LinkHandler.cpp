#include "Shell/services/LinkHandler.h"

#include "Base/core/AppPaths.h"
#include "Base/core/AtomicFile.h"
#include "Base/core/Trace.h"
#include "Shell/core/DesktopEntry.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}

LinkHandler::LinkHandler(std::string program, std::filesystem::path applications, QObject* parent)
    : QObject(parent), program_(std::move(program)), applications_(std::move(applications)) {}

std::filesystem::path LinkHandler::applicationsFolder() { return AppPaths::dataHome() / "applications"; }

void LinkHandler::ensure() {
    const auto entry = DesktopEntry::text(program_);
    if (!entry) return Trace::log("links: this program's path cannot be named in a desktop entry");
    const auto file = applications_ / DesktopEntry::kFileName;
    bool wroteEntry = false;
    try {
        if (AtomicFile::read(file) != *entry) {
            AtomicFile::write(file, *entry);
            wroteEntry = true;
        }
    } catch (const FileError& error) {
        return Trace::log(std::string("links: the desktop entry was not written: ") + error.what());
    }
    const QString name = qs(DesktopEntry::kFileName), type = qs(DesktopEntry::kLinkType);
    runXdgMime({QStringLiteral("query"), QStringLiteral("default"), type}, [this, name, type, wroteEntry](bool ok, const QString& output) {
        if (ok && output.trimmed() == name) {
            return Trace::log(wroteEntry ? "links: the desktop entry now opens quillory:// links with this program"
                                         : "links: the desktop already opens quillory:// links with this program");
        }
        runXdgMime({QStringLiteral("default"), name, type}, [](bool set, const QString&) {
            if (!set) return Trace::log("links: xdg-mime did not make this program the opener of quillory:// links");
            Trace::log("links: this program is now the desktop's opener of quillory:// links");
        });
    });
}

void LinkHandler::runXdgMime(const QStringList& arguments, std::function<void(bool ok, const QString& output)> then) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) return Trace::log("links: xdg-mime is not installed (package xdg-utils)");
    auto* process = new QProcess(this);
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, then = std::move(then)](int status, QProcess::ExitStatus how) {
        process->deleteLater();
        then(how == QProcess::NormalExit && status == 0, QString::fromUtf8(process->readAllStandardOutput()));
    });
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        Trace::log("links: xdg-mime could not be started");
    });
    process->start(program, arguments);
}
