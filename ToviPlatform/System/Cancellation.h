#pragma once
#include <stdexcept>

namespace ToviPlatform {

// The error that cancelled work reports (the platform's standard
// cancellation error). CancelToken::check() throws it.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace ToviPlatform
