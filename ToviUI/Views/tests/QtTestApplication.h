#pragma once
// One application for every test of an executable, made before the first
// test and gone before the leak check, with the font caches it holds: Qt's
// offscreen platform, the software renderer, fixed fonts, locale and time
// zone. Register it once per executable with AddGlobalTestEnvironment.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace ToviUI::Testing {

class QtTestApplication : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        ::setenv("QT_QUICK_CONTROLS_STYLE", "Basic", 1);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QGuiApplication::setFont(QFont("DejaVu Sans", 10));
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "tovi_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace ToviUI::Testing
