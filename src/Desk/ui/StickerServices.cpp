#include "Desk/ui/StickerServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include "Base/core/Trace.h"
#include "Desk/services/StickerLinks.h"
#include "Market/services/Toast.h"

namespace {
// The desktop's opener of web links, xdg-open, run so that its answer is heard: Qt's own hand-off
// starts it detached and so reports success even when no browser was found. xdg-open may wait for
// the browser it started; the browser is its child, not itself, so ending xdg-open at quitting
// leaves the browser open.
bool openInBrowser(const QUrl& url) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return QDesktopServices::openUrl(url);
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process](int status, QProcess::ExitStatus how) {
        if (how != QProcess::NormalExit || status != 0) {
            Trace::log("links: xdg-open found no browser for the link (status " + std::to_string(status) + ")");
            LinkOpener::tellNoBrowser();
        }
        process->deleteLater();
    });
    // Heard while the event loop runs, so a click never waits on the process table.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        Trace::log("links: xdg-open could not be started");
        LinkOpener::tellNoBrowser();
        process->deleteLater();
    });
    process->start();
    return true;
}
}

LinkOpener::LinkOpener(Launch launch) : launch_(launch ? std::move(launch) : Launch(openInBrowser)) {}

void LinkOpener::tellNoBrowser() {
    //: Toast shown when a click on a sticker found no web browser to open its link
    const QString title = QCoreApplication::translate("LinkOpener", "No web browser opened the link");
    //: Detail of that toast: where a default browser is chosen
    const QString detail = QCoreApplication::translate("LinkOpener", "Choose a default web browser in the desktop's settings.");
    Toast::show(title, detail, QStringLiteral("exclamationmark.triangle"), kNoBrowserToastSeconds);
}

bool LinkOpener::hasSomethingToOpen(const Sticker& sticker) const { return StickerLinks::openable(sticker).has_value(); }

void LinkOpener::open(const Sticker& sticker) {
    if (!sticker.givenLink) return;
    if (auto why = StickerLinks::refusal(*sticker.givenLink)) {
        Trace::log("links: sticker " + sticker.id + " has " + *why + "; not opened");
        return;
    }
    if (launch_(*sticker.givenLink)) return;
    Trace::log("links: the desktop could not open the link of sticker " + sticker.id);
    tellNoBrowser();
}
