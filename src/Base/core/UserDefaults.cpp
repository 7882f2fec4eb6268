#include "Base/core/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Base/core/AppPaths.h"
#include "Base/core/Base64.h"
#include "Base/core/Decode.h"
#include "Base/core/JsonFile.h"
#include "Base/core/JsonReader.h"
#include "Base/core/StoreFile.h"
#include "Base/core/Trace.h"

namespace {
constexpr int kFileVersion = 1;
constexpr std::size_t kMaxSuiteNameLength = 200;
constexpr const char* kStandardSuite = "com.quillory.mac";

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang 14 does not deduce an aggregate's template arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Bytes fromBase64(const std::string& text) {
    auto bytes = Base64::decode(text);
    if (!bytes) throw DecodeError({}, "data is not Base64");
    return std::move(*bytes);
}

// JSON has no infinities or NaN; they travel as text so a double never turns into null.
nlohmann::json encodeDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return d;
}

double decodeDouble(const nlohmann::json& j) {
    if (!j.is_string()) return Decode::value<double>(j);
    const auto& text = j.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    throw DecodeError({}, "expected a number, found " + j.dump());
}

nlohmann::json encode(const DefaultsValue& value) {
    return std::visit(
        Overloaded{
            [](bool b) { return nlohmann::json{{"bool", b}}; },
            [](std::int64_t n) { return nlohmann::json{{"int", n}}; },
            [](double d) { return nlohmann::json{{"double", encodeDouble(d)}}; },
            [](const std::string& s) { return nlohmann::json{{"string", s}}; },
            [](const Bytes& bytes) { return nlohmann::json{{"data", Base64::encode(bytes)}}; },
            [](const DefaultsValue::Array& array) {
                auto items = nlohmann::json::array();
                for (const auto& item : array) items.push_back(encode(item));
                return nlohmann::json{{"array", std::move(items)}};
            },
            [](const DefaultsValue::Dictionary& dictionary) {
                auto members = nlohmann::json::object();
                for (const auto& [key, item] : dictionary) members[key] = encode(item);
                return nlohmann::json{{"dict", std::move(members)}};
            },
        },
        value.storage());
}

// Every value is an object with exactly one member naming its kind. Nested arrays and dictionaries are
// walked where they lie, never copied, so a deep value costs time in proportion to its size; the
// reader has already bounded the depth. Throws DecodeError.
DefaultsValue decode(const nlohmann::json& tagged) {
    if (!tagged.is_object() || tagged.size() != 1) throw DecodeError({}, "expected one tagged value");
    const auto member = tagged.begin();
    const std::string& kind = member.key();
    const nlohmann::json& j = member.value();
    if (kind == "bool") return Decode::value<bool>(j);
    if (kind == "int") return Decode::value<std::int64_t>(j);
    if (kind == "double") return decodeDouble(j);
    if (kind == "string") return Decode::value<std::string>(j);
    if (kind == "data") return fromBase64(Decode::value<std::string>(j));
    if (kind == "array") {
        if (!j.is_array()) throw DecodeError(kind, "expected an array, found " + std::string(j.type_name()));
        DefaultsValue::Array array;
        array.reserve(j.size());
        for (const auto& item : j) array.push_back(decode(item));
        return array;
    }
    if (kind == "dict") {
        if (!j.is_object()) throw DecodeError(kind, "expected an object, found " + std::string(j.type_name()));
        DefaultsValue::Dictionary dictionary;
        for (auto item = j.begin(); item != j.end(); ++item) dictionary.emplace(item.key(), decode(item.value()));
        return dictionary;
    }
    throw DecodeError(kind, "unknown kind of value");
}

nlohmann::json fileForm(const UserDefaults::Values& values) {
    auto members = nlohmann::json::object();
    for (const auto& [key, value] : values) members[key] = encode(value);
    return {{"v", kFileVersion}, {"values", std::move(members)}};
}

// One unreadable value costs that value only; the rest of the suite survives.
UserDefaults::Values readValues(const nlohmann::json& values, const std::filesystem::path& file) {
    UserDefaults::Values out;
    for (auto member = values.begin(); member != values.end(); ++member) {
        try {
            out.emplace(member.key(), decode(member.value()));
        } catch (const DecodeError& e) {
            Trace::log("files: " + file.filename().string() + " skipped the value of \"" + member.key() +
                       "\": " + e.what());
        }
    }
    return out;
}

// The file's outer form is strict: without its version and its "values" object it is damaged and kept
// aside whole.
UserDefaults::Values load(const std::filesystem::path& file) {
    return StoreFile::load<UserDefaults::Values>(file, [&](std::string_view bytes) {
        const auto json = JsonReader::parse(bytes);
        if (Decode::required<int>(json, "v") != kFileVersion) throw DecodeError("v", "unknown file version");
        const auto values = json.find("values");
        if (values == json.end()) throw DecodeError("values", "missing");
        if (!values->is_object()) throw DecodeError("values", "expected an object");
        return readValues(*values, file);
    });
}

std::string numberText(double d) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
}

std::mutex standardMutex;
std::optional<std::filesystem::path> standardFolder;
bool standardMade = false;

std::filesystem::path takeStandardFolder() {
    std::lock_guard lock(standardMutex);
    standardMade = true;
    return standardFolder ? *standardFolder : AppPaths::config();
}
}

UserDefaults::UserDefaults(std::filesystem::path folder, std::string suite) {
    if (!isSuiteName(suite)) throw std::invalid_argument("not a suite name: \"" + suite + "\"");
    file_ = std::move(folder) / (suite + ".json");
    values_ = load(file_);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(takeStandardFolder(), kStandardSuite);
    return instance;
}

void UserDefaults::setStandardFolder(std::filesystem::path folder) {
    std::lock_guard lock(standardMutex);
    if (standardMade) throw std::logic_error("the standard user defaults are already in use");
    standardFolder = std::move(folder);
}

bool UserDefaults::isSuiteName(std::string_view suite) {
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    };
    return !suite.empty() && suite.size() <= kMaxSuiteNameLength && suite.front() != '.' &&
           std::all_of(suite.begin(), suite.end(), allowed);
}

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

bool UserDefaults::boolean(std::string_view key) const {
    auto value = object(key);
    if (!value) return false;
    if (auto b = value->get<bool>()) return *b;
    if (auto n = value->get<std::int64_t>()) return *n != 0;
    if (auto d = value->get<double>()) return *d != 0;
    return false;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    auto value = object(key);
    if (!value) return 0;
    if (auto n = value->get<std::int64_t>()) return *n;
    if (auto b = value->get<bool>()) return *b ? 1 : 0;
    if (auto d = value->get<double>()) {
        // Truncation toward zero, clamped, as NSNumber's integerValue does for doubles it can hold.
        if (std::isnan(*d)) return 0;
        if (*d >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
        if (*d < -0x1p63) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double UserDefaults::number(std::string_view key) const {
    auto value = object(key);
    if (!value) return 0;
    if (auto d = value->get<double>()) return *d;
    if (auto n = value->get<std::int64_t>()) return static_cast<double>(*n);
    if (auto b = value->get<bool>()) return *b ? 1 : 0;
    return 0;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (auto s = value->get<std::string>()) return *s;
    if (auto n = value->get<std::int64_t>()) return std::to_string(*n);
    if (auto d = value->get<double>()) return numberText(*d);
    if (auto b = value->get<bool>()) return *b ? "1" : "0";
    return std::nullopt;
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
    auto value = object(key);
    if (auto bytes = value ? value->get<Bytes>() : nullptr) return *bytes;
    return std::nullopt;
}

std::optional<DefaultsValue::Array> UserDefaults::array(std::string_view key) const {
    auto value = object(key);
    if (auto array = value ? value->get<DefaultsValue::Array>() : nullptr) return *array;
    return std::nullopt;
}

DefaultsValue DefaultsValue::fromStrings(const std::vector<std::string>& strings) {
    Array array;
    array.reserve(strings.size());
    for (const auto& s : strings) array.emplace_back(s);
    return array;
}

std::optional<std::vector<std::string>> DefaultsValue::strings() const {
    const auto* array = get<Array>();
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(array->size());
    for (const auto& item : *array) {
        const auto* text = item.get<std::string>();
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    auto value = object(key);
    return value ? value->strings() : std::nullopt;
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionary(std::string_view key) const {
    auto value = object(key);
    if (auto dictionary = value ? value->get<DefaultsValue::Dictionary>() : nullptr) return *dictionary;
    return std::nullopt;
}

void UserDefaults::set(std::string_view key, DefaultsValue value) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    std::optional<DefaultsValue> previous;
    if (it != values_.end()) previous = std::move(it->second);
    values_.insert_or_assign(std::string(key), std::move(value));
    try {
        save(values_);
    } catch (...) {
        if (previous) values_.insert_or_assign(std::string(key), std::move(*previous));
        else values_.erase(values_.find(key));
        throw;
    }
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    auto node = values_.extract(it);
    try {
        save(values_);
    } catch (...) {
        values_.insert(std::move(node));
        throw;
    }
}

void UserDefaults::registerDefaults(const Values& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
}

void UserDefaults::removeSuite() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    std::filesystem::remove(file_, error);
    if (error) throw FileError("remove", file_, error);
    values_.clear();
}

void UserDefaults::save(const Values& values) const {
    // A suite file this run could not read stays as it is; changes then live in memory until quit.
    if (StoreFile::isHeldBack(file_)) return;
    // Defaults can hold tokens and identifiers: owner-only, like any private settings file.
    JsonFile::write(file_, fileForm(values), AtomicFile::Mode::Private);
}
