#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ToviPlatform/System/Log.h"

using namespace ToviPlatform;

TEST(LogRedaction, MasksCredentials) {
    const std::pair<const char*, const char*> cases[] = {
        {"key sk-ant-api03-abcdefghijklmnopqrstuvwxyz ok", "key sk-a*** ok"},
        {"sk-proj-ABCDEFGHIJKLMNOPQRST", "sk-p***"},
        {"(sk-abcdefghijklmnopqrstuvwx)", "(sk-a***)"},
        {"Authorization: Bearer abcdefghijklmnop", "Authorization: Bearer abcd***"},
        {"authorization=Basic dXNlcjpwYXNzd29yZA==", "authorization=Basic dXNl***"},
        {"bearer eyJhbGciOiJIUzI1NiJ9.e30.sig, next", "bearer eyJh***, next"},
        {"X-Api-Key: 0123456789abcdef", "X-Api-Key: 0123***"},
        {"x-api-key: sk-ant-abcdefghijklmnopqrstu", "x-api-key: sk-a***"},
        {R"({"headers":{"x-api-key":"abcdefghijklmnop"}})", R"({"headers":{"x-api-key":"abcd***"}})"},
        {R"({"api_key":"abcdefghijkl","name":"x"})", R"({"api_key":"abcd***","name":"x"})"},
        {R"({"password": "hunter2-long-password"})", R"({"password": "***"})"},
        {R"({"access_token":"ya29.a0AfH6SMBxyz"})", R"({"access_token":"ya29***"})"},
        {R"({"token":"a\"bcdefghijk"})", R"({"token":"a\"b***"})"},
        {R"({"token":"abc\"defghijk"})", R"({"token":"abc***"})"},
        {"https://x.test/v1?api_key=abcdefghijk&q=1", "https://x.test/v1?api_key=abcd***&q=1"},
        {"?user=a&password=hunter2#top", "?user=a&password=***#top"},
        {"token=abc", "token=***"},
        // Left alone.
        {"risk-free task-1234567890abcdefghijkl", "risk-free task-1234567890abcdefghijkl"},
        {"sk-short", "sk-short"},
        {"max_tokens=100 tokens=5", "max_tokens=100 tokens=5"},
        {"the bearer of bad news", "the bearer of bad news"},
        {"history.json could not be read back", "history.json could not be read back"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(redactSecrets(input), expected) << input;
    // Masking twice changes nothing more.
    for (const auto& [input, expected] : cases) EXPECT_EQ(redactSecrets(expected), expected) << input;
}

TEST(LogOutput, LineFormatAndLevels) {
    LogRecord record{"Tovi", "store", LogLevel::error, "history.json exists but cannot be read"};
    EXPECT_EQ(formatLogLine(Date{1767323045.5}, record),
              "2026-01-02T03:04:05Z [Tovi:store] error: history.json exists but cannot be read");
    const std::pair<LogLevel, const char*> names[] = {{LogLevel::debug, "debug"},
                                                      {LogLevel::info, "info"},
                                                      {LogLevel::notice, "notice"},
                                                      {LogLevel::error, "error"},
                                                      {LogLevel::fault, "fault"}};
    for (const auto& [level, name] : names) EXPECT_EQ(logLevelName(level), name);

    setMinimumLogLevel(LogLevel::error);
    Logger log("Tovi", "store");
    testing::internal::CaptureStderr();
    log.notice("quiet");
    log.error("loud sk-ant-abcdefghijklmnopqrstuvw");
    std::string err = testing::internal::GetCapturedStderr();
    setMinimumLogLevel(LogLevel::info);
    EXPECT_EQ(err.find("quiet"), std::string::npos) << err;
    EXPECT_NE(err.find("Z [Tovi:store] error: loud sk-a***\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("bcdefghij"), std::string::npos) << err;
}

TEST(LogSink, ReceivesRedactedRecordsFromEveryThread) {
    std::mutex m;
    std::vector<LogRecord> records;
    setLogSinkForTesting([&](const LogRecord& r) {
        std::lock_guard<std::mutex> lock(m);
        records.push_back(r);
    });
    Logger log("Tovi", "store");
    log.debug("saving with Bearer abcdefghijklmnop");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            Logger other("Tovi", "engine");
            for (int i = 0; i < 50; ++i) other.info("thread " + std::to_string(t));
        });
    for (auto& th : threads) th.join();
    setLogSinkForTesting({});

    ASSERT_EQ(records.size(), 201u);
    EXPECT_EQ(records[0].subsystem, "Tovi");
    EXPECT_EQ(records[0].category, "store");
    EXPECT_EQ(records[0].level, LogLevel::debug);
    EXPECT_EQ(records[0].message, "saving with Bearer abcd***");
    EXPECT_EQ(records[200].category, "engine");
}
