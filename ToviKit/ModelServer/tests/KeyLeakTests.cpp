// The session token and a server's key leave only in the Authorization
// header: no log record written while probes and pings run, answered or
// not, holds any stretch of either.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/KeepAlivePing.h"
#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/ModelServer/tests/ScriptedServer.h"
#include "ToviPlatform/System/Log.h"

namespace ToviKit {
namespace {

using namespace ModelServerTesting;

// Puts known secrets into a server probe and a keep-alive ping, runs both against a scripted
// loopback server, and then searches what was logged. A log sink gathers each record as one string
// of subsystem, category and message, so a leak in any of the three is found. The server goes
// through good, refusing, failing, malformed, silent and redirecting answers, so that error paths
// log too.
TEST(ModelServerKeys, NoLogRecordHoldsAKey) {
    const std::string token = "lft_fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    const std::string key = "sk-server-5f3a9c0d1e2b4a6f8e7d";
    // The sink takes this lock because records may come from threads other than the test's.
    std::mutex lock;
    std::vector<std::string> records;
    ToviPlatform::setLogSinkForTesting([&](const ToviPlatform::LogRecord& record) {
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(record.subsystem + " " + record.category + " " + record.message);
    });
    {
        ScriptedServer desk;
        const std::string shared = desk.server.base() + "/account/v1";
        const HTTPServerProbe probe(
            {.sharedModelURL = shared, .accountKeys = keysWith(token), .tunnelModelsURL = shared + "/models"},
            [](std::string_view) { return true; });
        const ModelKeepAlive keepAlive(desk.server.base() + "/v1", "m", keysWith(key), 0.2);
        for (const Answer& answer : {status(200), status(401), status(500), raw("garbage\r\n"), silent(),
                                     redirectTo("http://127.0.0.1:1/x")}) {
            desk.answer(answer);
            (void)probe.check(shared + "/models", 0.2);
            (void)probe.servesTamarin(0.2);
            (void)keepAlive.ping();
        }
    }
    // The sink holds references to locals of this test, so it is taken out before they go and
    // before an assertion below can return early.
    ToviPlatform::setLogSinkForTesting({});
    // Each run of 8 characters is looked for, so a shortened secret is caught as well as a whole
    // one: the 30 characters of the server's key give 23 runs.
    for (const std::string& secret : {token, key})
        for (std::size_t at = 0; at + 8 <= secret.size(); ++at)
            for (const auto& record : records)
                ASSERT_EQ(record.find(secret.substr(at, 8)), std::string::npos) << record;
}

}  // namespace
}  // namespace ToviKit
