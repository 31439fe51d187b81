#pragma once
// The normalised field set of one action object, its typed readers, and the
// readers of where an action aims.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviCore/Actions/Target.h"

namespace ToviAgent::ActionCodec {

// Accepted key names, tried in order; each is normalised before lookup.
using Names = std::vector<std::string_view>;

// An object's members under normalised keys, wrappers merged in, nulls
// dropped. It refers to the object it was built from, which must outlive it.
class Fields {
public:
    Fields() = default;
    explicit Fields(const Json& object);
    explicit Fields(Json&&) = delete;

    // The member under a (normalised) key, or null.
    const Json* get(std::string_view key) const;
    [[nodiscard]] bool has(std::string_view key) const { return get(key) != nullptr; }
    // The first present key of the list, with its value.
    const Json* first(const Names& keys) const;
    const std::map<std::string, const Json*>& raw() const { return raw_; }

    [[nodiscard]] std::optional<std::string> string(const Names& keys) const;  // trimmed, never empty
    std::optional<std::string> text(const Names& keys) const;                  // as written
    [[nodiscard]] std::optional<std::int64_t> integer(const Names& keys) const;
    std::optional<double> number(const Names& keys) const;
    [[nodiscard]] std::optional<bool> boolean(const Names& keys) const;
    std::optional<std::int64_t> elementID(const Names& keys) const;

private:
    void add(const Json& object);
    std::map<std::string, const Json*> raw_;
};

// A target, a sentence for the model saying what is wrong, or nothing.
struct TargetParse {
    struct Bad {
        std::string message;
        bool operator==(const Bad&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<ToviCore::Target, Bad, None> value = None{};

    static TargetParse ok(ToviCore::Target t) { return {std::move(t)}; }
    static TargetParse bad(std::string message) { return {Bad{std::move(message)}}; }
    static TargetParse none() { return {None{}}; }
    const ToviCore::Target* target() const { return std::get_if<ToviCore::Target>(&value); }
    const std::string* badMessage() const {
        auto b = std::get_if<Bad>(&value);
        return b ? &b->message : nullptr;
    }
    [[nodiscard]] bool isNone() const { return std::holds_alternative<None>(value); }
    bool operator==(const TargetParse&) const = default;
};

inline constexpr std::int64_t maxElementID = 999'999;
inline constexpr double maxCoordinate = 100'000;

const Names& wrapperKeys();
const Names& elementIDKeys();
const Names& coordinateKeys();
// The normalised keys under which an action names a place to be found by sight.
const std::set<std::string>& sightKeys();

[[nodiscard]] std::optional<std::int64_t> parseIDString(std::string_view text);
std::optional<ToviCore::Point> parsePointString(std::string_view text);
TargetParse checkedPoint(double x, double y);
TargetParse targetValue(const Json& value);
// `skip`: one entry of the element-id list (as written) to pass over.
TargetParse target(const Fields& fields, std::optional<std::string_view> skip = std::nullopt);

}  // namespace ToviAgent::ActionCodec
