#pragma once
// The change a quiet to-do line tells. The to-do model owns the status record; here it is carried
// as the JSON object it was written as, so a message keeps it unchanged without knowing its shape.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct TodoLineChange {
    enum class Op { status, assign, remove };

    Op op = Op::status;
    std::optional<nlohmann::json> status;   // the to-do model's status object
    std::optional<std::string> assignee;

    bool operator==(const TodoLineChange&) const = default;
};

std::string_view text(TodoLineChange::Op op);
void from_json(const nlohmann::json& j, TodoLineChange& change);   // throws DecodeError naming the key
void to_json(nlohmann::json& j, const TodoLineChange& change);
