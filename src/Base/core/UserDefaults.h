#pragma once
// A typed key-value store with suites, for the program's settings. Each suite is one JSON
// file, "<folder>/<suite>.json", rewritten whole on every change; its values keep their kind across a
// round trip (2.0 stays a double, 2 an integer, bytes stay bytes).
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Base/core/Bytes.h"

class DefaultsValue {
public:
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue, std::less<>>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Array, Dictionary>;

    DefaultsValue(bool value) : storage_(value) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    DefaultsValue(I value) : storage_(static_cast<std::int64_t>(value)) {}
    DefaultsValue(double value) : storage_(value) {}
    DefaultsValue(const char* value) : storage_(std::string(value)) {}
    DefaultsValue(std::string_view value) : storage_(std::string(value)) {}
    DefaultsValue(std::string value) : storage_(std::move(value)) {}
    DefaultsValue(Bytes value) : storage_(std::move(value)) {}
    DefaultsValue(Array value) : storage_(std::move(value)) {}
    DefaultsValue(Dictionary value) : storage_(std::move(value)) {}
    // Any other pointer would quietly become a boolean.
    template <class T>
    DefaultsValue(const T*) = delete;
    DefaultsValue(std::nullptr_t) = delete;

    const Storage& storage() const { return storage_; }
    template <class T>
    const T* get() const { return std::get_if<T>(&storage_); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(storage_); }

    // An array of the strings, in order.
    static DefaultsValue fromStrings(const std::vector<std::string>& strings);
    // The strings of an array that holds strings only; nothing for any other value.
    std::optional<std::vector<std::string>> strings() const;

    bool operator==(const DefaultsValue&) const = default;

private:
    Storage storage_;
};

class UserDefaults {
public:
    using Values = std::map<std::string, DefaultsValue, std::less<>>;

    // Reads the suite's file under the stores' load policy (StoreFile): a damaged file is kept aside and
    // the suite starts empty; one that cannot be read starts it empty too and is not written in this
    // run (changes then stay in memory). Throws std::invalid_argument for a suite name that is not a
    // safe file name.
    UserDefaults(std::filesystem::path folder, std::string suite);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide store, suite "com.quillory.mac" in the configuration folder, made on first use.
    static UserDefaults& standard();
    // Points standard() elsewhere (self-tests, scratch data). Throws std::logic_error after first use.
    static void setStandardFolder(std::filesystem::path folder);
    // 1–200 of [A-Za-z0-9._-], not starting with ".".
    static bool isSuiteName(std::string_view suite);

    // The stored value, else the registered one, else nothing.
    std::optional<DefaultsValue> object(std::string_view key) const;
    // Lenient: false/0 when missing or of another kind; numbers and booleans convert.
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double number(std::string_view key) const;
    // A string, or the text of a number or boolean ("5", "2.5", "1").
    std::optional<std::string> string(std::string_view key) const;
    std::optional<Bytes> data(std::string_view key) const;
    std::optional<DefaultsValue::Array> array(std::string_view key) const;
    std::optional<DefaultsValue::Dictionary> dictionary(std::string_view key) const;
    // Strict: nothing when the key is missing or holds anything but strings.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    // Stores and writes the suite's file (unless the file is held back, see the constructor). On
    // FileError the store is left as it was before the call.
    void set(std::string_view key, DefaultsValue value);
    void remove(std::string_view key);

    // Values to answer with while a key is unset. Kept in memory only; later registrations win.
    void registerDefaults(const Values& defaults);
    // The keys with a stored value (not the registered ones), sorted.
    std::vector<std::string> keys() const;
    // Deletes the suite's file and forgets its stored values; registrations stay. Throws FileError.
    void removeSuite();

    const std::filesystem::path& file() const { return file_; }

private:
    void save(const Values& values) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Values values_;
    Values registered_;
};
