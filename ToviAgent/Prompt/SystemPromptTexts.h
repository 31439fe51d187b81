#pragma once
// The fixed wording of the session prompts (see SystemPrompt.h).
// @NAME@ in them stands for the assistant's name.
namespace ToviAgent::Prompt::Texts {

extern const char* const full;
extern const char* const guide;
extern const char* const compactGuideTail;
// The compact prompt; @APP_VERBS@, @WINDOW_VERBS@ and @SYSTEM_VERBS@ stand
// for the generated verb lists.
extern const char* const compact;
extern const char* const planAhead;

extern const char* const seeLine;
extern const char* const gridLine;
extern const char* const eachLine;
extern const char* const watchLine;
extern const char* const captureOpening;
extern const char* const captureOpeningPlain;
extern const char* const sameWindowLine;
extern const char* const seenLine;

}  // namespace ToviAgent::Prompt::Texts
