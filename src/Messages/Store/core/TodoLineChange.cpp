#include "Messages/Store/core/TodoLineChange.h"

#include "Base/core/Decode.h"

std::string_view text(TodoLineChange::Op op) {
    switch (op) {
    case TodoLineChange::Op::status: return "status";
    case TodoLineChange::Op::assign: return "assign";
    case TodoLineChange::Op::remove: return "remove";
    }
    return "status";
}

namespace {
TodoLineChange::Op opFrom(const std::string& value) {
    for (auto op : {TodoLineChange::Op::status, TodoLineChange::Op::assign, TodoLineChange::Op::remove})
        if (text(op) == value) return op;
    throw DecodeError("op", "unknown value \"" + value + "\"");
}
}

void from_json(const nlohmann::json& j, TodoLineChange& change) {
    change.op = opFrom(Decode::required<std::string>(j, "op"));
    change.status = Decode::optional<nlohmann::json>(j, "status");
    change.assignee = Decode::optional<std::string>(j, "assignee");
}

void to_json(nlohmann::json& j, const TodoLineChange& change) {
    j = {{"op", text(change.op)}};
    if (change.status) j["status"] = *change.status;
    if (change.assignee) j["assignee"] = *change.assignee;
}
