/*
 * Turns live-session actions into lists of JSON strings to send, and turns each received string
 * into one LiveEvent. The short replies are built inline; the longer ones are only declared here.
 * The class declares no data members, so parse and the writers are const and carry nothing over
 * from one message to the next.
 */
#pragma once
// The wire dialect of a vLLM-Omni duplex server: "type"-tagged JSON objects.
// The server greets first and marks the end of every response.
#include "ToviModels/Live/LiveVocabulary.h"

namespace ToviModels {

class OmniDuplexDialect final : public LiveDialect {
public:
    // Copies through the concrete type, so a caller holding only a LiveDialect still gets a full
    // OmniDuplexDialect.
    [[nodiscard]] std::unique_ptr<LiveDialect> clone() const override {
        return std::make_unique<OmniDuplexDialect>(*this);
    }
    [[nodiscard]] std::string name() const override { return "vLLM-Omni duplex"; }
    [[nodiscard]] bool greetsFirst() const override { return true; }
    [[nodiscard]] bool signalsResponseEnd() const override { return true; }
    [[nodiscard]] bool takesTextMidSession() const override { return true; }

    [[nodiscard]] std::vector<std::string> setup(const std::string& model, const std::string& instructions,
                                                 const std::vector<ToviCore::ToolSpec>& tools,
                                                 bool toolCalls) const override;
    [[nodiscard]] std::vector<std::string> userText(const std::string& words) const override;
    // With no frame the message carries audio alone; zero seconds still sends an audio field, but
    // an empty one.
    [[nodiscard]] std::vector<std::string> media(const std::optional<std::string>& frame,
                                                 double seconds) const override;
    [[nodiscard]] std::vector<std::string> toolResult(const std::string& id, const std::string& name,
                                                      const ToviCore::ToolResult& result) const override;
    [[nodiscard]] std::vector<std::string> cancel() const override { return {R"({"type":"response.cancel"})"}; }
    [[nodiscard]] std::vector<std::string> close() const override { return {R"({"type":"session.close"})"}; }
    [[nodiscard]] LiveEvent parse(std::string_view message) const override;
};

}  // namespace ToviModels
