#pragma once
// A test's own hosted model interface, the maker's again when it ends.
#include <gtest/gtest.h>

#include <string>

#include "ToviUI/Values/UISettings.h"

namespace ToviUI::Testing {

struct SharedModelAt {
    explicit SharedModelAt(const std::string& url) { EXPECT_TRUE(UIModelSettings::useSharedModelURL(url)) << url; }
    ~SharedModelAt() { (void)UIModelSettings::useSharedModelURL(UIModelSettings::defaultSharedModelURL); }
    SharedModelAt(const SharedModelAt&) = delete;
    SharedModelAt& operator=(const SharedModelAt&) = delete;
};

}  // namespace ToviUI::Testing
