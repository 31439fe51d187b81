#pragma once
// The JSON value of the model side: request bodies, replies, event payloads
// and tool-call arguments. Reading goes through the platform parser; writing
// is our own compact form with object keys in code-point order.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ToviModels {

class JSON {
public:
    using Array = std::vector<JSON>;
    // std::map orders UTF-8 keys bytewise, which is code-point order.
    using Object = std::map<std::string, JSON>;
    using Null = std::nullptr_t;
    // The cases in the order of Case.
    using Value = std::variant<bool, std::int64_t, double, std::string, Array, Object, Null>;
    enum class Case { boolean, integer, number, string, array, object, null };

    JSON() : value_(nullptr) {}
    JSON(std::nullptr_t) : value_(nullptr) {}
    JSON(bool b) : value_(b) {}
    JSON(int i) : value_(static_cast<std::int64_t>(i)) {}
    JSON(long i) : value_(static_cast<std::int64_t>(i)) {}
    JSON(long long i) : value_(static_cast<std::int64_t>(i)) {}
    JSON(double d) : value_(d) {}
    JSON(std::string s) : value_(std::move(s)) {}
    JSON(std::string_view s) : value_(std::string(s)) {}
    JSON(const char* s) : value_(std::string(s)) {}
    JSON(Array a) : value_(std::move(a)) {}
    JSON(Object o) : value_(std::move(o)) {}

    static JSON null() { return JSON(); }
    static JSON array(Array elements = {}) { return JSON(std::move(elements)); }
    // A key given twice keeps its last value.
    static JSON object(std::vector<std::pair<std::string, JSON>> members = {});
    static JSON object(std::initializer_list<std::pair<std::string, JSON>> members);

    // Parses text (or bytes; the same in C++), top-level scalars allowed.
    // Nothing for any parser error or unconvertible tree; never throws.
    [[nodiscard]] static std::optional<JSON> parse(std::string_view text);
    // Lenient reading of tool-call arguments; never fails (empty object).
    static JSON arguments(std::string_view text);

    Case kind() const { return static_cast<Case>(value_.index()); }

    [[nodiscard]] std::optional<bool> boolValue() const;
    // For a double: only whole values of magnitude below 9e15.
    [[nodiscard]] std::optional<std::int64_t> intValue() const;
    // For an int: the integer as a double.
    [[nodiscard]] std::optional<double> doubleValue() const;
    const std::string* stringValue() const;
    const Array* arrayValue() const;
    const Object* objectValue() const;
    [[nodiscard]] bool isNull() const { return kind() == Case::null; }

    // The member of an object / element of an array, or nullptr.
    const JSON* operator[](std::string_view key) const;
    const JSON* operator[](std::size_t index) const;
    const JSON* operator[](int index) const;

    // Compact text (no whitespace, sorted keys) and the same as bytes.
    [[nodiscard]] std::string text() const;
    void write(std::string& out) const;
    static void writeString(std::string_view s, std::string& out);

    [[nodiscard]] std::size_t hash() const;
    friend bool operator==(const JSON& a, const JSON& b);

private:
    Value value_;
};

}  // namespace ToviModels

template <>
struct std::hash<ToviModels::JSON> {
    std::size_t operator()(const ToviModels::JSON& v) const noexcept { return v.hash(); }
};
