#pragma once
// The word tables of transcript tidying and words, built once on first use.
#include <string>
#include <unordered_set>
#include <vector>

namespace ToviVoice::TranscriptTables {

using Words = std::unordered_set<std::string>;

const Words& dictationHeads();     // 25
const Words& fillers();            // 9
const Words& fillerPairs();        // 7
const Words& commandWords();       // 30
const Words& functionPhrases();    // 5, words joined by one space
const Words& numberWords();        // 35
const Words& functionWords();      // 65
const Words& meaningfulRepeats();  // 48
// "zero" … "nineteen" by value; "twenty" … "ninety" by value / 10 (from 2).
const std::vector<std::string>& ones();
const std::vector<std::string>& tens();

}  // namespace ToviVoice::TranscriptTables
