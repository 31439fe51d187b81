#pragma once
// Addresses split into their parts as written: nothing is resolved against
// a base and nothing but query items is decoded. The reader of callback
// addresses that arrive from the browser.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviKit::AddressParts {

struct Parts {
    std::optional<std::string> scheme;     // before the first ":", when it is a scheme
    std::optional<std::string> authority;  // after "//", up to the path
    std::string path;
    std::optional<std::string> query;  // after the first "?", without it
    std::optional<std::string> fragment;
};

// None when the text holds a character no address may hold (spaces,
// controls, non-ASCII, quotes, "<>\^`{|}", a second "#") or a broken "%"
// escape.
[[nodiscard]] std::optional<Parts> split(std::string_view address);

struct QueryItem {
    std::optional<std::string> name;   // absent when it does not decode to UTF-8
    std::optional<std::string> value;  // absent without "=", or when it does not decode
};

// The query's items in order, split at "&" and at each item's first "=",
// percent-escapes decoded ("+" stays "+").
[[nodiscard]] std::vector<QueryItem> queryItems(std::string_view query);

}  // namespace ToviKit::AddressParts
