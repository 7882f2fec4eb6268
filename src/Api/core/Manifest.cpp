#include "Api/core/Manifest.h"

#include "Base/core/CanonicalJSON.h"
#include "Base/core/Decode.h"

namespace {
template <class T>
void readLenient(const nlohmann::json& j, std::string_view key, T& field) {
    if (auto value = Decode::lenient<T>(j, key)) field = std::move(*value);
}
}

void from_json(const nlohmann::json& j, ManifestEdition& edition) {
    edition.n = Decode::required<std::int64_t>(j, "n");
    edition.of = Decode::optional<std::int64_t>(j, "of");
}

void from_json(const nlohmann::json& j, ManifestRecipe& recipe) {
    recipe.key = Decode::required<std::string>(j, "key");
    recipe.ingredients = Decode::required<std::vector<std::string>>(j, "ingredients");
    recipe.number = Decode::optional<std::int64_t>(j, "number");
    recipe.discovered = Decode::optional<bool>(j, "discovered");
    recipe.firstCookedAt = Decode::optional<std::string>(j, "firstCookedAt");
    recipe.recooked = Decode::optional<bool>(j, "recooked");
}

void from_json(const nlohmann::json& j, ManifestLiving& living) {
    if (!j.is_object()) throw DecodeError({}, std::string("expected an object, found ") + j.type_name());
    living.behaviour = Decode::lenient<std::string>(j, "behaviour");
    living.name = Decode::lenient<std::string>(j, "name");
    living.moods = Decode::lenient<std::vector<std::string>>(j, "moods");
    living.frames = Decode::lenient<std::vector<std::string>>(j, "frames");
    living.frameSide = Decode::lenient<double>(j, "frameSide");
    living.frameInner = Decode::lenient<double>(j, "frameInner");
    living.personal = Decode::lenient<bool>(j, "personal");
    if (auto habit = j.find("habit"); habit != j.end() && habit->is_object()) living.habit = *habit;
}

void from_json(const nlohmann::json& j, Manifest& manifest) {
    manifest.v = Decode::required<std::int64_t>(j, "v");
    manifest.id = Decode::required<std::string>(j, "id");
    readLenient(j, "title", manifest.title);
    readLenient(j, "style", manifest.style);
    readLenient(j, "finish", manifest.finish);
    manifest.link = Decode::lenient<std::string>(j, "link");
    manifest.linkDomain = Decode::lenient<std::string>(j, "linkDomain");
    manifest.cutout = Decode::lenient<std::string>(j, "cutout");
    readLenient(j, "createdAt", manifest.createdAt);
    readLenient(j, "maker", manifest.maker);
    manifest.fromPhoto = Decode::lenient<bool>(j, "fromPhoto");
    manifest.edition = Decode::lenient<ManifestEdition>(j, "edition");
    manifest.paid = Decode::lenient<bool>(j, "paid");
    manifest.seller = Decode::lenient<SellerMark>(j, "seller");
    manifest.recipe = Decode::lenient<ManifestRecipe>(j, "recipe");
    manifest.kind = Decode::lenient<std::string>(j, "kind");
    manifest.isPrivate = Decode::lenient<bool>(j, "private");
    manifest.from = Decode::lenient<std::string>(j, "from");
    manifest.fan = Decode::lenient<std::string>(j, "fan");
    manifest.living = Decode::lenient<ManifestLiving>(j, "living");
    const auto travel = j.find("travel");
    manifest.isTravel = travel != j.end() && !travel->is_null();
}

Manifest Manifest::decode(std::string_view bytes) { return Decode::value<Manifest>(CanonicalJSON::parse(bytes)); }
