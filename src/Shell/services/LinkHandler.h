#pragma once
// Makes the desktop hand quillory:// links to this program: its desktop entry in the user's
// applications folder and the entry named as the default for the links' type (xdg-mime). Checked at
// every start and changed only when not right already, so a start that finds everything in place
// writes nothing and starts no second xdg-mime.
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>

class LinkHandler final : public QObject {
    Q_OBJECT
public:
    // `program` is the path of the running executable; `applications` the user's applications folder
    // ($XDG_DATA_HOME/applications).
    LinkHandler(std::string program, std::filesystem::path applications, QObject* parent = nullptr);

    // Starts the check; its outcome goes to the trace log once xdg-mime has answered. Never blocks
    // on xdg-mime: it runs while the event loop does.
    void ensure();

    // The user's applications folder.
    static std::filesystem::path applicationsFolder();

private:
    void runXdgMime(const QStringList& arguments, std::function<void(bool ok, const QString& output)> then);

    std::string program_;
    std::filesystem::path applications_;
};
