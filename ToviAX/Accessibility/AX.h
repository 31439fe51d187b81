#pragma once
// The one place that talks to other applications' accessibility trees.
// Reads turn every accessibility error into an absent value (an empty
// optional, an empty list or false); only perform and set hand the error
// code back. Nothing throws, logs or keeps state; any thread may call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Desktop/Workspace.h"

namespace ToviAX::AX {

using Element = ToviPlatform::Element;
using Value = ToviPlatform::AttributeValue;
using AXError = ToviPlatform::AXError;
using Point = ToviPlatform::Point;
using Rect = ToviPlatform::Rect;
using RunningApplication = ToviPlatform::RunningApplication;

// The messaging time-out of most callers: the longest one call may wait
// for the target application.
inline constexpr float defaultTimeout = 0.25f;

[[nodiscard]] bool isTrusted();

// An application's element / the system-wide element, with `timeout` set.
[[nodiscard]] Element application(std::int32_t pid, float timeout);
[[nodiscard]] Element systemWide(float timeout);

// Sets the element's messaging time-out (shared by every copy of it).
void setTimeout(const Element& element, float timeout);

[[nodiscard]] std::optional<Value> value(const Element& element, std::string_view attribute);
// The same with the system's answer kept: the error when the read failed.
[[nodiscard]] ToviPlatform::AXResult<Value> read(const Element& element, std::string_view attribute);
// Exactly one slot per name, in order; every slot absent when the request
// fails. Null and per-attribute error markers read as absent.
[[nodiscard]] std::vector<std::optional<Value>> values(const Element& element,
                                                       const std::vector<std::string>& attributes);

[[nodiscard]] std::optional<std::string> string(const Element& element, std::string_view attribute);
// Text of a string, a number (a boolean as 1 or 0), an attributed string or
// a URL; absent otherwise.
[[nodiscard]] std::optional<std::string> string(const std::optional<Value>& value);
// The interface's `bool`: a number's truth (zero is false), else absent.
[[nodiscard]] std::optional<bool> boolean(const Element& element, std::string_view attribute);
[[nodiscard]] std::optional<bool> boolean(const std::optional<Value>& value);
[[nodiscard]] std::optional<Element> element(const Element& element, std::string_view attribute);
[[nodiscard]] std::optional<Element> element(const std::optional<Value>& value);
// The elements of an array value, other items skipped.
[[nodiscard]] std::vector<Element> elements(const Element& element, std::string_view attribute);
[[nodiscard]] std::vector<Element> elements(const std::optional<Value>& value);
[[nodiscard]] std::vector<Element> children(const Element& element);
[[nodiscard]] std::optional<std::string> role(const Element& element);
// "AXPosition" and "AXSize" in one request.
[[nodiscard]] std::optional<Rect> frame(const Element& element);
// Both must be boxed: a point and a size. No normalisation.
[[nodiscard]] std::optional<Rect> frame(const std::optional<Value>& position, const std::optional<Value>& size);
[[nodiscard]] std::vector<std::string> actions(const Element& element);
[[nodiscard]] std::vector<std::string> attributeNames(const Element& element);
[[nodiscard]] bool isSettable(const Element& element, std::string_view attribute);
[[nodiscard]] std::optional<std::int32_t> pid(const Element& element);
AXError perform(const Element& element, std::string_view action);
AXError set(const Element& element, std::string_view attribute, const Value& value);
// The element at a global point of `application` (or the system-wide
// element), with the default time-out set on it.
[[nodiscard]] std::optional<Element> elementAt(Point point, const Element& application);

// This process's pid as the installed desktop's workspace names it, read
// once per installed desktop (it never changes while the desktop stays).
[[nodiscard]] std::int32_t ownPID();
// The application in front; with `excludingSelf` and this program in front
// (or nothing), the regular application owning the frontmost ordinary
// on-screen window of another process.
[[nodiscard]] std::optional<RunningApplication> frontmostApp(bool excludingSelf);
// The same over running apps already read (`ownPID`: this process's).
[[nodiscard]] std::optional<RunningApplication> frontmostApp(bool excludingSelf,
                                                             const std::vector<RunningApplication>& apps,
                                                             std::int32_t ownPID);
// Name: the localized name, else the bundle identifier, else "App".
[[nodiscard]] ToviCore::AppInfo appInfo(const RunningApplication& app);

}  // namespace ToviAX::AX

namespace ToviAX::AXWindowID {

// The window server's number of a window element; absent when the system
// has no such call or reports none.
[[nodiscard]] std::optional<std::uint32_t> of(const ToviPlatform::Element& window);

}  // namespace ToviAX::AXWindowID
