/*
 * Exercises NemotronDecisionClient from the outside, first through its static helpers and then
 * through real HTTP calls to loopback servers. The helpers check a question list, build the
 * address and the JSON body, and parse answers, so those tests need no network. The later tests go
 * through decide, which turns a call into either answers or an LLMError that can be compared as a
 * value. Time limits run on a clock the test moves by hand, so a thirty-second limit costs no real
 * waiting. Those tests rely on a fixed order: the request arrives, the client sleeps on the clock,
 * and then time moves.
 */
#include "ToviModels/Backends/DecisionClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviModels/Transport/tests/SharedRun.h"
#include "ToviTesting/TlsLoopbackServer.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/LentTime.h"

using ToviCore::DecisionAnswer;
using ToviCore::DecisionOption;
using ToviCore::DecisionQuestion;
using ToviCore::LLMError;
using ToviModels::JSON;
using ToviModels::NemotronDecisionClient;
using ToviTesting::LoopbackConnection;
using ToviTesting::LoopbackServer;
using ToviTesting::RecordedRequest;
using Kind = LLMError::Kind;
using Answers = NemotronDecisionClient::Answers;

namespace {

// Every option gets the description "about " plus its label, so label b becomes "about b". The
// body test below spells out these descriptions, so changing the pattern here breaks its expected
// text.
DecisionQuestion choice(std::string name, std::vector<std::string> labels) {
    std::vector<DecisionOption> options;
    for (auto& l : labels) options.push_back({l, "about " + l});
    return DecisionQuestion{std::move(name), "Pick one.", DecisionQuestion::Kind::choice(std::move(options))};
}
DecisionQuestion yesNo(std::string name) {
    return DecisionQuestion{std::move(name), "Yes or no?", DecisionQuestion::Kind::yesNo()};
}

// Turns the throwing check into a value: nullopt means the questions were accepted. Other
// exception types are not caught here and would fail the calling test.
std::optional<LLMError> checkError(const std::vector<DecisionQuestion>& questions) {
    try {
        NemotronDecisionClient::check(questions);
        return std::nullopt;
    } catch (const LLMError& e) {
        return e;
    }
}

}  // namespace

TEST(DecisionClientTests, QuestionChecks) {
    const LLMError count(Kind::badReply, "The decision model takes 1 to 512 questions per request.");
    const LLMError names(Kind::badReply, "Two decision questions have the same name.");
    const LLMError options(Kind::badReply, "The decision model takes 1 to 256 options per question.");
    // The index goes to the maker so that every question gets its own name, q0, q1 and so on. With
    // repeated names the 513 case could fail on the name rule instead of the count.
    auto many = [](std::size_t n, auto make) {
        std::vector<DecisionQuestion> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(make(i));
        return out;
    };
    auto labels = [](std::size_t n) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back("o" + std::to_string(i));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<DecisionQuestion> questions;
        std::optional<LLMError> error;
    };
    // Both limits are tested on either side: 512 questions pass and 513 fail, 256 options pass and
    // 257 fail. The last case breaks two rules at once. Its first question already lacks options,
    // yet the name error is expected, so the names of the whole list must be compared before the
    // options of any question are looked at.
    const Case cases[] = {
        {"no questions", {}, count},
        {"513 questions", many(513, [](std::size_t i) { return yesNo("q" + std::to_string(i)); }), count},
        {"512 questions", many(512, [](std::size_t i) { return yesNo("q" + std::to_string(i)); }), std::nullopt},
        {"one name twice", {yesNo("a"), choice("a", {"x"})}, names},
        {"a choice without options", {choice("kind", {})}, options},
        {"257 options", {choice("kind", labels(257))}, options},
        {"256 options", {choice("kind", labels(256))}, std::nullopt},
        {"one label twice",
         {yesNo("y"), choice("kind", {"a", "b", "a"})},
         LLMError(Kind::badReply, "Two options of \"kind\" have the same label.")},
        {"names are checked before options", {choice("a", {}), choice("a", {"x"})}, names},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkError(c.questions), c.error);
    }
}

TEST(DecisionClientTests, EndpointLabelAndBody) {
    const std::pair<const char*, const char*> endpoints[] = {
        {"10.0.0.2:8000", "http://10.0.0.2:8000/v1/systemone"},
        {"http://10.0.0.2:8000/v1/", "http://10.0.0.2:8000/v1/systemone"},
        {"https://dm.example/api/systemone", "https://dm.example/api/systemone"},
        {"https://dm.example/api", "https://dm.example/api/v1/systemone"},
    };
    for (const auto& [base, url] : endpoints) EXPECT_EQ(NemotronDecisionClient::endpoint(base), url) << base;

    // The model name is trimmed before it goes into the label, and a blank name falls back to the
    // host of the address.
    EXPECT_EQ(NemotronDecisionClient("https://dm.example", " nemo-1\n", std::nullopt).label(),
              "Decision \u00B7 nemo-1");
    EXPECT_EQ(NemotronDecisionClient("https://dm.example", "  ", std::nullopt).label(), "Decision \u00B7 dm.example");
    // A key made of spaces and tabs counts as no key, while " k " still counts as one.
    EXPECT_FALSE(NemotronDecisionClient("https://dm.example", "", std::string(" \t")).sendsKey());
    EXPECT_TRUE(NemotronDecisionClient("https://dm.example", "", std::string(" k ")).sendsKey());

    // The labels are deliberately out of alphabetical order. The body is compared as text, so the
    // criteria must keep the caller's order, b before a. The quotes in the second name show that
    // question names are escaped when they become JSON keys.
    std::vector<DecisionQuestion> questions{choice("target", {"b", "a"}), yesNo("plain \"click\"")};
    EXPECT_EQ(
        NemotronDecisionClient::body("m", "Say \"hi\"\n", questions),
        R"({"model":"m","state":"Say \"hi\"\n","questions":{"target":{"type":"choice","instructions":"Pick one.",)"
        R"("criteria":{"b":"about b","a":"about a"}},"plain \"click\"":{"type":"noul","instructions":"Yes or no?"}}})");
    // An empty model name leaves the "model" member out altogether instead of sending an empty
    // string.
    EXPECT_EQ(NemotronDecisionClient::body("", "s", {yesNo("q")}),
              R"({"state":"s","questions":{"q":{"type":"noul","instructions":"Yes or no?"}}})");
}

// The parser accepts several shapes for one answer and drops the pieces it can't use. An unusable
// value for a known question, such as true or [1], still yields an entry with an empty
// DecisionAnswer, whereas a name that was not asked about yields no entry.
TEST(DecisionClientTests, AnswerForms) {
    const std::vector<DecisionQuestion> questions{choice("pick", {"a", "b", "c"}), yesNo("yes")};
    struct Case {
        const char* name;
        std::string json;
        Answers answers;
    };
    // The expected answers are filled in by position: the chosen label, the probabilities by
    // label, the confidence, and last the probability of yes. A value in the wrong slot may still
    // compile, because the last two are both optional numbers.
    auto pick = [](DecisionAnswer a) { return Answers{{"pick", std::move(a)}}; };
    auto yes = [](DecisionAnswer a) { return Answers{{"yes", std::move(a)}}; };
    // In the mixed list [0.1, {a: 0.5}, 0.2, 0.3, 0.9] the options are a, b and c. Place 0 gives a
    // 0.1, the object then replaces it with 0.5, and place 2 gives c 0.2. Places 3 and 4 have no
    // option and are dropped. Option b gets nothing, because the object took up its place. In the
    // object form a label that is not an option, z, is kept, while a value that is not a number is
    // left out.
    const Case cases[] = {
        {"a plain string choice", R"({"answers":{"pick":"b"}})", pick({"b", {}, std::nullopt, std::nullopt})},
        {"probabilities by position",
         R"({"answers":{"pick":{"choice":"a","probabilities":[0.7,"0.2"],"confidence":0.9}}})",
         pick({"a", {{"a", 0.7}, {"b", 0.2}}, 0.9, std::nullopt})},
        {"probabilities as objects by label",
         R"({"answers":{"pick":{"label":"c","probabilities":[{"option":"a","prob":0.1},{"name":"b","p":"0.3"},{"key":"c","probability":0.6},{"label":"x"},{"prob":1}]}}})",
         pick({"c", {{"a", 0.1}, {"b", 0.3}, {"c", 0.6}}, std::nullopt, std::nullopt})},
        {"numbers count by their place in the list; a later element replaces an earlier one",
         R"({"answers":{"pick":{"probabilities":[0.1,{"label":"a","p":0.5},0.2,0.3,0.9]}}})",
         pick({std::nullopt, {{"a", 0.5}, {"c", 0.2}}, std::nullopt, std::nullopt})},
        {"probabilities as an object",
         R"({"answers":{"pick":{"choice":7,"label":"b","probabilities":{"b":{"probability":0.8},"z":"0.1","c":"x"}}}})",
         pick({"b", {{"b", 0.8}, {"z", 0.1}}, std::nullopt, std::nullopt})},
        {"confidence words and infinity are absent",
         R"({"answers":{"pick":{"choice":"a","confidence":"high"},"yes":{"noul":0.5,"confidence":"inf"}}})",
         Answers{{"pick", {"a", {}, std::nullopt, std::nullopt}}, {"yes", {std::nullopt, {}, std::nullopt, 0.5}}}},
        {"yes as a spaced string", R"({"answers":{"yes":" 0.9\t"}})", yes({std::nullopt, {}, std::nullopt, 0.9})},
        {"yes from probability when noul is null",
         R"({"answers":{"yes":{"noul":null,"probability":0.4,"confidence":1}}})", yes({std::nullopt, {}, 1.0, 0.4})},
        {"a boolean is nothing", R"({"answers":{"yes":true,"pick":[1]}})",
         Answers{{"yes", DecisionAnswer{}}, {"pick", DecisionAnswer{}}}},
        {"a string that is not wholly a number", R"({"answers":{"yes":"0.9 maybe"}})", yes(DecisionAnswer{})},
        {"unknown names are ignored", R"({"answers":{"other":"a"}})", Answers{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parse result is dereferenced without a check, so the text of a new case has to be
        // well-formed JSON.
        EXPECT_EQ(NemotronDecisionClient::parseAnswers(*JSON::parse(c.json), questions), c.answers);
    }
}

namespace {

// The outcome of one call. decide fills exactly one of the two members, so a test can compare both
// and also notice an answer where an error was due.
struct Decided {
    std::optional<Answers> answers;
    std::optional<LLMError> error;
};

// The state text is always "Click OK", which the request test below repeats when it rebuilds the
// expected body. The timeout is in seconds. A null token means the call can't be cancelled from
// the test.
Decided decide(NemotronDecisionClient& client, const std::vector<DecisionQuestion>& questions, double timeout,
               const std::shared_ptr<ToviCore::CancelToken>& cancel = nullptr) {
    Decided out;
    try {
        out.answers = client.decide("Click OK", questions, std::chrono::duration<double>(timeout), cancel);
    } catch (const LLMError& e) {
        out.error = e;
    }
    return out;
}

}  // namespace

TEST(DecisionClientTests, RepliesFromTheServer) {
    const std::vector<DecisionQuestion> questions{choice("pick", {"a", "b"})};
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<Answers> answers;
        std::optional<LLMError> error;
    };
    // All of these replies have status 200, so success or failure is read from the body. A null
    // error counts as no error, and an empty answers object is a valid result. An error object
    // wins even when answers is present beside it, and without a message it is reported as
    // "unknown error".
    const Case cases[] = {
        {"answers", 200, R"({"error":null,"answers":{"pick":"a"}})",
         Answers{{"pick", {"a", {}, std::nullopt, std::nullopt}}}, std::nullopt},
        {"empty answers", 200, R"({"answers":{}})", Answers{}, std::nullopt},
        {"an error string", 200, R"({"error":"overloaded"})", std::nullopt,
         LLMError(Kind::server, "The decision model reported an error: overloaded")},
        {"an error object without a message", 200, R"({"error":{"code":3},"answers":{}})", std::nullopt,
         LLMError(Kind::server, "The decision model reported an error: unknown error")},
        {"no answers", 200, R"({"result":1})", std::nullopt,
         LLMError(Kind::badReply, "The decision model sent a reply without answers.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& conn) { conn.reply(c.status, c.body); });
        NemotronDecisionClient client(server.base(), "nemo", std::string("dk-1"));
        Decided out = decide(client, questions, 10);
        EXPECT_EQ(out.answers, c.answers);
        EXPECT_EQ(out.error, c.error);
        auto requests = server.requests();
        // Exactly one request also shows that an error in the body is not retried. The assertion
        // has to stop the test here, because the lines below index the first element.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/v1/systemone");
        EXPECT_EQ(requests[0].headers["content-type"], "application/json");
        EXPECT_EQ(requests[0].headers["accept"], "application/json");
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, and with them
        // the key, when the test fails.
        EXPECT_TRUE(requests[0].headers["authorization"] == "Bearer dk-1");
        EXPECT_EQ(requests[0].body, NemotronDecisionClient::body("nemo", "Click OK", questions));
    }

    // Failures of the HTTP layer are worded with the decision model's name.
    LoopbackServer failing([](const RecordedRequest&, LoopbackConnection& c) { c.reply(500, "{}"); });
    // No model and no key this time, so the request must go out without an authorization header
    // rather than with an empty one.
    NemotronDecisionClient client(failing.base(), "", std::nullopt);
    Decided out = decide(client, questions, 10);
    ASSERT_TRUE(out.error);
    EXPECT_NE(out.error->message.find("The decision model"), std::string::npos) << out.error->message;
    EXPECT_EQ(failing.requests()[0].headers.count("authorization"), 0u);
    // A failed check sends nothing.
    EXPECT_EQ(decide(client, {}, 10).error->kind, Kind::badReply);
    // The count is still the one from the 500 reply above, so the empty question list was refused
    // before anything reached the network.
    EXPECT_EQ(failing.requests().size(), 1u);
}

// A key the server quotes back stays out of the error sentences.
TEST(DecisionClientTests, KeyNeverInErrorSentences) {
    const std::string key = "dk-0123456789-secret";
    // The key appears twice, once followed by a space and once in parentheses, so hiding just the
    // first occurrence would not pass. The parentheses of the text stay, which is why the expected
    // sentence ends in "((key hidden))".
    const std::string echo = "bad key " + key + " (" + key + ")";
    struct Case {
        const char* name;
        int status;
        std::string body;
        LLMError error;
    };
    const Case cases[] = {
        {"an error status", 401, JSON::object({{"error", JSON::object({{"message", echo}})}}).text(),
         LLMError(Kind::unauthorized, "")},
        {"an error in the answer", 200, JSON::object({{"error", echo}}).text(),
         LLMError(Kind::server, "The decision model reported an error: bad key (key hidden) ((key hidden))")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& conn) { conn.reply(c.status, c.body); });
        NemotronDecisionClient client(server.base(), "m", key);
        Decided out = decide(client, {yesNo("plain")}, 10);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->kind, c.error.kind) << out.error->message;
        EXPECT_EQ(out.error->message.find(key), std::string::npos) << out.error->message;
        // An empty expected message means that the wording is left open for that case. The kind
        // and the absence of the key are still checked.
        if (!c.error.message.empty()) {
            EXPECT_EQ(out.error->message, c.error.message);
        }
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_TRUE(server.requests()[0].headers["authorization"] == "Bearer " + key);
    }
}

// The time limit holds against a server that never answers, one that starts
// its reply and then stalls, and one that answers late; the limit is
// measured on the client's clock.
TEST(DecisionClientTests, TimeLimit) {
    const std::vector<DecisionQuestion> questions{yesNo("plain")};
    const LLMError tooLong(Kind::network, "The decision model took too long to answer.");
    struct Case {
        const char* name;
        LoopbackServer::Handler server;
        double advance;  // seconds on the client's clock once the request is in
        bool cancel;
        Decided expected;
    };
    // The silent and stalled servers differ in how far the client gets: the second has already
    // sent a status and half a JSON text, so the limit has to cover reading the body as well as
    // waiting for the head. An advance of 0 goes with the cancelled case, which never moves the
    // clock.
    const Case cases[] = {
        {"silent", [](const RecordedRequest&, LoopbackConnection& c) { c.holdOpen(); }, 30, false, {{}, tooLong}},
        {"stalls after the head",
         [](const RecordedRequest&, LoopbackConnection& c) {
             c.beginChunked(200, "application/json");
             c.chunk(R"({"answers":{"pl)");
             c.holdOpen();
         },
         30,
         false,
         {{}, tooLong}},
        {"answers only after the limit",
         [](const RecordedRequest&, LoopbackConnection& c) {
             c.holdOpen();
             c.reply(200, R"({"answers":{"plain":0.25}})");
         },
         30,
         false,
         {{}, tooLong}},
        {"cancelled while waiting",
         [](const RecordedRequest&, LoopbackConnection& c) { c.holdOpen(); },
         0,
         true,
         {{}, LLMError(Kind::cancelled, "Stopped.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.server);
        // Shared with the thread that asks.
        struct Clocked {
            explicit Clocked(const std::string& base)
                : client(base, "m", std::nullopt, ToviModels::Timing{&clock, &clock}) {}
            // The clock must stay declared before the client. Members are built in this order and
            // destroyed in reverse, so the client's pointers to the clock are valid for its whole
            // life.
            ToviCore::ManualClock clock;
            NemotronDecisionClient client;
        };
        auto clocked = std::make_shared<Clocked>(server.base());
        auto& clock = clocked->clock;
        auto cancel = ToviCore::CancelToken::make();
        // The questions and the token are captured by value and the client lives in the shared
        // object, so the asking thread uses no locals of this loop.
        auto done = ToviTesting::runShared(
            clocked, [questions, cancel](Clocked& s) { return decide(s.client, questions, 30, cancel); });
        // Both waits come before the clock moves. Advanced earlier, the clock could run ahead
        // before the client has worked out its deadline, and the limit would then never be
        // reached.
        ASSERT_TRUE(server.waitForRequests(1));
        ASSERT_TRUE(clock.waitForSleepers(1));
        if (c.cancel) {
            cancel->cancel("the person spoke again");
        } else {
            // With a limit of 30 the clock first goes to 29.9, where the call must still be
            // pending, and then on to 30, where it must end. The wait of zero milliseconds is just
            // a look at the future's state.
            clock.advance(c.advance - 0.1);
            EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
            clock.advance(0.1);
        }
        // Waiting with a bound first means that a call that hangs fails the test here instead of
        // blocking forever in get.
        ASSERT_TRUE(ToviTesting::settles(done));
        Decided out = done.get();
        EXPECT_EQ(out.answers, c.expected.answers);
        EXPECT_EQ(out.error, c.expected.error);
    }

    // A slow server that answers inside the limit: only once the client
    // waits on its clock.
    LoopbackServer slow([](const RecordedRequest&, LoopbackConnection& conn) {
        if (conn.holdUntilReleased()) conn.reply(200, R"({"answers":{"plain":0.25}})");
    });
    ToviCore::ManualClock clock;
    NemotronDecisionClient slowClient(slow.base(), "m", std::nullopt, ToviModels::Timing{&clock, &clock});
    // decide blocks this thread, so a helper releases the reply once the client has sent its
    // request and sleeps on the clock. The clock is never advanced, so the limit can't expire. The
    // helper holds references to locals and therefore has to settle before the test goes on.
    auto answering = ToviTesting::runAsync([&] {
        const bool waiting = slow.waitForRequests(1) && clock.waitForSleepers(1);
        slow.release();
        return waiting;
    });
    Decided out = decide(slowClient, questions, 30);
    ASSERT_TRUE(ToviTesting::settles(answering));
    EXPECT_TRUE(answering.get());
    EXPECT_EQ(out.answers, (Answers{{"plain", {std::nullopt, {}, std::nullopt, 0.25}}}));

    // A limit below the request's floor still ends the call on time, on the
    // real clock too.
    LoopbackServer silent([](const RecordedRequest&, LoopbackConnection& c) { c.holdOpen(); });
    NemotronDecisionClient real(silent.base(), "m", std::nullopt);
    EXPECT_EQ(decide(real, questions, 0.01).error, tooLong);
}

// Certificates are checked: a server whose certificate nobody vouches for
// gets no request and no key.
TEST(DecisionClientTests, UntrustedCertificateIsRefused) {
    ToviTesting::TlsLoopbackServer server;
    NemotronDecisionClient client(server.base(), "m", std::string("dk-secret"));
    Decided out = decide(client, {yesNo("plain")}, 10);
    EXPECT_EQ(out.error, LLMError(Kind::network, "The secure connection to " + server.base() + " failed."));
    // At least one connection shows that the client did reach the server, so the error comes from
    // the secure handshake and not from a failed connect.
    EXPECT_GE(server.connections(), 1);
    EXPECT_EQ(server.received(), "");
}

// The client ends with its requests: destroyed idle, after an answer, or
// while a request it gave up on is still open, nothing of it runs after.
TEST(DecisionClientTests, DestroyedWithNothingLeftRunning) {
    const std::vector<DecisionQuestion> questions{yesNo("plain")};
    struct Case {
        const char* name;
        bool ask;
        bool answer;
    };
    const Case cases[] = {{"idle", false, false}, {"answered", true, true}, {"gave up", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server because the handler writes to it by reference from the
        // server's side. It turns true once the handler is done with the connection, after
        // replying or after the held connection ends.
        std::atomic<bool> served{false};
        LoopbackServer server([&](const RecordedRequest&, LoopbackConnection& conn) {
            if (c.answer)
                conn.reply(200, R"({"answers":{"plain":0.25}})");
            else
                conn.holdOpen();
            served = true;
        });
        // The time source is owned apart from the client and lent to it by raw pointer, so the
        // test can destroy the client first and still ask the time source about later use.
        auto time = std::make_unique<ToviTesting::LentTime>();
        auto client = std::make_unique<NemotronDecisionClient>(server.base(), "m", std::nullopt,
                                                               ToviModels::Timing{time.get(), time.get()});
        if (c.ask) {
            auto asked = ToviTesting::runAsync([&] { return decide(*client, questions, 5); });
            if (!c.answer) {
                ASSERT_TRUE(server.waitForRequests(1));
                ASSERT_TRUE(time->manual.waitForSleepers(1));
                // Advancing by the full limit of 5 makes the client give up while the server still
                // holds the connection open. That is the state in which leftover work would be
                // most likely.
                time->manual.advance(5);
            }
            ASSERT_TRUE(ToviTesting::settles(asked));
            EXPECT_EQ(asked.get().error.has_value(), !c.answer);
        }
        // The order from here on matters. The client goes first, then the time source is taken
        // back, and late uses are counted last, after the handler has finished, so that a
        // straggler has had its chance to show up.
        client.reset();
        EXPECT_EQ(time->takeBack(), 0u);
        // The request's connection is closed by the time the client is gone.
        if (c.ask) {
            EXPECT_TRUE(ToviTesting::eventually([&] { return served.load(); }));
        }
        EXPECT_EQ(time->lateUses(), 0u);
    }
}
