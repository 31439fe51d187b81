#pragma once
// The listener as the vocabulary feed sees it.
#include <optional>
#include <string>
#include <vector>

namespace ToviKit {

// Safe from any thread.
class VocabularyTarget {
public:
    virtual ~VocabularyTarget() = default;
    // None before a recogniser was built.
    [[nodiscard]] virtual std::optional<std::string> recognizerName() const = 0;
    [[nodiscard]] virtual std::vector<std::string> vocabulary() const = 0;
    virtual void setVocabulary(std::vector<std::string> words) = 0;
};

}  // namespace ToviKit
