/*
 * Lets a test lay down what each picture question gets back and read afterwards which questions
 * were put. Only answerCounted does real work; turn, steer, interrupt and close are empty and just
 * fill the interface.
 */
#pragma once
// A model session for sight's tests: picture questions are answered from a
// queue and kept; an empty queue fails like a lost connection.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ToviCore/Models/ModelProtocols.h"

namespace ToviAgent::SightFakes {

class FakeSession : public ToviCore::ModelSession {
public:
    std::deque<std::string> answers;
    std::vector<std::string> questions;
    // Set to false to play a model that cannot take pictures; answersAboutPictures hands it out,
    // but answerCounted does not check it.
    bool pictures = true;

    std::string label() const override { return "fake"; }
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<ToviCore::CancelToken>&) override {
        return {};
    }
    void steer(const std::vector<ToviCore::LLMPart>&) override {}
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}
    bool answersAboutPictures() const override { return pictures; }
    ToviCore::PictureAnswer answerCounted(const std::string& question, const std::string&, const std::string&,
                                          const std::shared_ptr<ToviCore::CancelToken>&) override {
        // Kept before the queue is looked at, so a question that ends in the network error is in
        // the list too.
        questions.push_back(question);
        if (answers.empty()) throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "The connection was lost.");
        auto text = answers.front();
        answers.pop_front();
        return {text, ToviCore::LLMUsage{.inputTokens = 100, .outputTokens = 5}};
    }
};

}  // namespace ToviAgent::SightFakes
