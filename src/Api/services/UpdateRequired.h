#pragma once
// A refusal that says this build is too old for the server, turned into the application-wide notice
// the minimum-version window listens for.
#include <QObject>
#include <QUrl>

#include <optional>

class UpdateRequired : public QObject {
    Q_OBJECT
public:
    // Where the notice is posted: one object for the whole process, made on first use.
    static UpdateRequired& center();

    // The download page to offer when the answer refuses this build as too old (426 with the code
    // "update_required", 409 with "envelope_outdated"); nothing for any other answer. Never throws.
    static std::optional<QUrl> storeUrl(std::optional<int> status, const QByteArray& body, const QUrl& base);
    // Posts `required` with the page; nothing without one.
    static void notice(const std::optional<QUrl>& storeUrl);

Q_SIGNALS:
    // "QuilloryUpdateRequired" with its "storeUrl".
    void required(const QUrl& storeUrl);

private:
    UpdateRequired() = default;
};
