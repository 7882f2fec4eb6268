#include "Market/render/PopularEntry.h"

#include <nlohmann/json.hpp>

#include <QImage>

#include "Base/core/Decode.h"

namespace {
constexpr const char* kDefaultFinish = "gloss";

// Only an absolute address is a link a click can open; anything else in "target" is ignored.
std::optional<QUrl> linkFrom(const std::optional<std::string>& target) {
    if (!target) return std::nullopt;
    QUrl url(QString::fromStdString(*target), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}
}

Sticker PopularEntry::sticker(ArtImage art) const {
    std::optional<std::string> fanName;
    if (fan && !fan->empty()) fanName = fan;
    return Sticker(id, slug, title, finish.value_or(kDefaultFinish), linkFrom(target), std::move(art), std::nullopt,
                   std::nullopt, group, fanName);
}

void from_json(const nlohmann::json& j, PopularEntry& entry) {
    entry.id = Decode::required<std::string>(j, "id");
    entry.slug = Decode::required<std::string>(j, "slug");
    entry.title = Decode::required<std::string>(j, "title");
    entry.group = Decode::optional<std::string>(j, "group");
    entry.finish = Decode::optional<std::string>(j, "finish");
    entry.target = Decode::optional<std::string>(j, "target");
    entry.fan = Decode::optional<std::string>(j, "fan");
}

void to_json(nlohmann::json& j, const PopularEntry& entry) {
    j = nlohmann::json{{"id", entry.id}, {"slug", entry.slug}, {"title", entry.title}};
    if (entry.group) j["group"] = *entry.group;
    if (entry.finish) j["finish"] = *entry.finish;
    if (entry.target) j["target"] = *entry.target;
    if (entry.fan) j["fan"] = *entry.fan;
}
