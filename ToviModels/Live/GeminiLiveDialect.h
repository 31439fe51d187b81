#pragma once
// The wire dialect of Google's hosted live-interactions service:
// "event_type"-tagged JSON objects. The client speaks first, no response
// is marked as ended, nothing cancels one, and a duplex model (its name
// holds "duplex" in any case) takes no text once set up.
#include "ToviModels/Live/LiveVocabulary.h"

namespace ToviModels {

class GeminiLiveDialect final : public LiveDialect {
public:
    explicit GeminiLiveDialect(std::string model) : model(std::move(model)) {}

    std::string model;

    [[nodiscard]] std::unique_ptr<LiveDialect> clone() const override {
        return std::make_unique<GeminiLiveDialect>(*this);
    }
    [[nodiscard]] std::string name() const override { return "Gemini Live"; }
    [[nodiscard]] bool greetsFirst() const override { return false; }
    [[nodiscard]] bool signalsResponseEnd() const override { return false; }
    [[nodiscard]] bool takesTextMidSession() const override { return !isDuplex(); }
    [[nodiscard]] bool isDuplex() const;

    // Uses `model` as given, not the field, and always offers the tools.
    [[nodiscard]] std::vector<std::string> setup(const std::string& model, const std::string& instructions,
                                                 const std::vector<ToviCore::ToolSpec>& tools,
                                                 bool toolCalls) const override;
    [[nodiscard]] std::vector<std::string> userText(const std::string& words) const override;
    [[nodiscard]] std::vector<std::string> media(const std::optional<std::string>& frame,
                                                 double seconds) const override;
    [[nodiscard]] std::vector<std::string> toolResult(const std::string& id, const std::string& name,
                                                      const ToviCore::ToolResult& result) const override;
    [[nodiscard]] std::vector<std::string> cancel() const override { return {}; }
    [[nodiscard]] std::vector<std::string> close() const override {
        return {R"({"event_type":"interaction.complete"})"};
    }
    [[nodiscard]] LiveEvent parse(std::string_view message) const override;
};

}  // namespace ToviModels
