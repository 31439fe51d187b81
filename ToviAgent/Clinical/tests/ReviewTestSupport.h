/*
 * Fixed input and expected text for tests of the clinical review, plus a helper that turns a
 * thrown Stop into a string to compare. labTrendScreen() wraps the map from labTrendFields(), and
 * the two draft constants spell out the text that belongs to those values, so a value changed in
 * the map has to be changed in the strings too. The strings are inline variables initialised in
 * the order they stand, so labTrendLines must stay above the two drafts built from it.
 */
#pragma once
// The chart of the worked example: type 2 diabetes, serial A1c results, a
// signed plan, and the draft view's two empty fields.
#include <functional>
#include <map>
#include <string>

#include "ToviAgent/Steps/ChartReadings.h"

namespace ToviAgent::ReviewTesting {

// Each call builds a new map, so a test can alter or erase one field without touching another
// test. The chart and source identifiers agree here, and the results give the change in
// labTrendLines: 7.4 minus 8.1 is -0.7.
inline std::map<std::string, std::string> labTrendFields() {
    return {{"Condition", "Type 2 diabetes"},
            {"Review mode", "Unsigned drafts only"},
            {"MRN", "MRN-20418"},
            {"Date of birth", "1961-07-14"},
            {"Encounter", "ENC-7781"},
            {"Revision", "r12"},
            {"Signed plan", "Continue metformin"},
            {"Follow-up", "Visit in 3 months"},
            {"Plan status", "Signed"},
            {"Urgency", "Routine"},
            {"Document", "Lab trends"},
            {"Document date", "2025-04-01"},
            {"Source MRN", "MRN-20418"},
            {"Source DOB", "1961-07-14"},
            {"Source status", "Verified"},
            {"Prior result", "A1c 8.1 % on 2025-01-02 final"},
            {"Current result", "A1c 7.4 % on 2025-04-01 final"},
            {"Reference interval", "4.0-5.6 %"}};
}

inline PhysicianReview::Screen labTrendScreen() {
    return {.app = {"Charts", "com.example.charts", 77},
            .url = "https://charts.example/ENC-7781",
            .fields = labTrendFields(),
            .drafts = {{"EHR addendum draft", ""}, {"Task draft", ""}}};
}

// The lines both drafts of the worked example begin with.
inline const std::string labTrendLines =
    "Unsigned draft for clinician review \u2022 type 2 diabetes\n"
    "Lab trends \u2022 2025-04-01\n"
    "Prior result \u2014 A1c 8.1 % on 2025-01-02 final\n"
    "Current result \u2014 A1c 7.4 % on 2025-04-01 final\n"
    "Reference interval \u2014 4.0-5.6 %\n"
    "A1c change (current minus prior) \u2014 -0.7 %. Verify dates and specimen comparability.\n";

// Here the plan and follow-up come before the check sentence; the task draft puts the check first
// and leaves the plan out. Neither ends in a newline.
inline const std::string labTrendAddendum = labTrendLines +
                                            "Signed plan \u2014 Continue metformin\n"
                                            "Follow-up \u2014 Visit in 3 months\n"
                                            "Check specimen, units and interval before interpreting either value.";

inline const std::string labTrendTask = labTrendLines +
                                        "Check specimen, units and interval before interpreting either value.\n"
                                        "Follow-up \u2014 Visit in 3 months";

// The sentence of the Stop the work throws, or "" when it throws none.
inline std::string refusal(const std::function<void()>& work) {
    try {
        // An exception of another type is not caught and reaches the test itself.
        work();
    } catch (const PhysicianReview::Stop& stop) {
        return stop.what();
    }
    return "";
}

}  // namespace ToviAgent::ReviewTesting
