#pragma once
// Word tables shared by the clause parsers of the reflex router.
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ToviReflex/Routing/IntentRouter.h"

namespace ToviReflex::ClauseTables {

using Set = std::unordered_set<std::string_view>;
using Phrases = std::vector<std::vector<std::string_view>>;

struct QuitVerb {
    std::vector<std::string_view> words;
    ToviCore::AppVerb verb;
    std::string_view spoken;
    bool installedFallback;  // only "quit" and "exit" fall back to installed apps
};
struct OpenVerbRow {
    std::vector<std::string_view> words;
    IntentRouter::OpenVerb verb;
};

const Phrases& submitTails();
const Set& referentHeads();
const Set& countedThings();
const Set& placeFollowers();
const Set& instructionVerbs();
const Set& personal();
const Set& inPageTargets();
const Set& lookUpObjects();
const Set& keyNoise();
const std::unordered_map<std::string_view, std::string_view>& keyWords();
const Phrases& volumeOpenings();
const std::vector<QuitVerb>& quitVerbs();
const std::vector<OpenVerbRow>& openVerbs();
const Phrases& siteTails();
const Set& historyAppNames();
const Set& systemUINames();

}  // namespace ToviReflex::ClauseTables
