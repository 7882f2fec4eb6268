#pragma once
// The signed description of a sticker the server made or granted. Read only: the app keeps and
// compares the canonical bytes it was signed over, never a re-encoding of this value. Most members
// are lenient, so a manifest written by a newer server still reads; only "v" and "id" are required.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Market/core/SellerMark.h"

struct ManifestEdition {
    std::int64_t n = 0;
    std::optional<std::int64_t> of;   // the edition's total, when it has one

    bool operator==(const ManifestEdition&) const = default;
};

// Strict: a wrongly typed optional member fails the whole recipe.
struct ManifestRecipe {
    std::string key;
    std::vector<std::string> ingredients;
    std::optional<std::int64_t> number;
    std::optional<bool> discovered;
    std::optional<std::string> firstCookedAt;
    std::optional<bool> recooked;

    bool operator==(const ManifestRecipe&) const = default;
};

// Every member lenient on its own.
struct ManifestLiving {
    std::optional<std::string> behaviour, name;
    std::optional<std::vector<std::string>> moods, frames;
    std::optional<double> frameSide, frameInner;
    std::optional<bool> personal;
    // The habit section, handed on as it came for the habits to read; kept only when it is an object.
    std::optional<nlohmann::json> habit;

    bool operator==(const ManifestLiving&) const = default;
};

struct Manifest {
    std::int64_t v = 0;
    std::string id;
    std::string title = "Sticker";
    std::string style = "vinyl";
    std::string finish = "gloss";
    std::optional<std::string> link, linkDomain, cutout;
    std::string createdAt;
    std::string maker = "Quillory";
    std::optional<bool> fromPhoto;
    std::optional<ManifestEdition> edition;
    std::optional<bool> paid;
    std::optional<SellerMark> seller;
    std::optional<ManifestRecipe> recipe;
    std::optional<std::string> kind;
    std::optional<bool> isPrivate;   // "private"
    std::optional<std::string> from, fan;
    std::optional<ManifestLiving> living;
    bool isTravel = false;           // "travel" present with any value but null

    bool operator==(const Manifest&) const = default;

    // From JSON bytes: the canonical bytes of a received manifest, or a stored manifest file.
    // Throws DecodeError when the bytes are not JSON or "v" or "id" is missing or wrongly typed.
    static Manifest decode(std::string_view bytes);
};

void from_json(const nlohmann::json& j, ManifestEdition& edition);
void from_json(const nlohmann::json& j, ManifestRecipe& recipe);
void from_json(const nlohmann::json& j, ManifestLiving& living);
void from_json(const nlohmann::json& j, Manifest& manifest);
