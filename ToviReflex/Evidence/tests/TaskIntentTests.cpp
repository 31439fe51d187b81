/*
 * Checks how a request in plain words becomes a set of grants: which acts it allows, how often
 * each is asked for, whether it means one thing or many, and who is to be called. Most cases are
 * tables of a request and its expected flags, run through grants, which makes a parsed TaskIntent
 * comparable as a short string. Text is cut into lines and clauses, and later ones can withdraw,
 * postpone or put a condition on what earlier ones granted, so the order of the words in a case
 * matters. The remaining tests look at the counts, callees and clauses behind those flags.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Evidence/tests/EvidenceTestSupport.h"

namespace ToviReflex {
namespace {

using EvidenceTests::split;
using K = WaiverKind;
using Words = TaskIntent::Words;

// What a request grants, as flags: s send, x explicit send, d delete, r Return, c call, q force quit, m cmd-delete.
std::string grants(const TaskIntent& intent) {
    std::string out;
    if (intent.send) out += 's';
    if (intent.sendExplicit) out += 'x';
    if (intent.delete_) out += 'd';
    if (intent.returnKey) out += 'r';
    if (intent.call) out += 'c';
    if (intent.forceQuit) out += 'q';
    if (intent.cmdDelete) out += 'm';
    return out;
}

// A request and its grants, as flags.
struct GrantCase {
    const char* request;
    // Flags in the order that grants writes them; an empty string expects that nothing is granted.
    const char* grants;
};

TEST(TaskIntent, WhatARequestGrants) {
    const GrantCase cases[] = {
        {"", ""},
        {"send the report to Jane", "sx"},
        {"text Jane\nalso email Bob", "sx"},
        {"delete the file\nno wait", ""},
        {"delete the file\nno wait\ndelete the file", "d"},
        {"send it to bob\ncall mom\ndelete the draft\nnever mind, keep it", "sxc"},
        {"send it to bob\ncall mom\nnever mind, don't send it", ""},
        {"press enter", "r"},
        {"press enter\ndon't press enter", ""},
        {"press enter\ndon't send anything", ""},
        {"press cmd delete", "m"},
        {"can you send it?", "sx"},
        {"should I send it?", ""},
        {"remind me to send it", ""},
        {"clear the search", ""},
        {"clear the old files", "d"},
        {"delete all", "d"},
        {"delete button", ""},
        {"tell Jane I'm running late", "s"},
        {"tell me what you see", ""},
        {"let me know", ""},
        {"let Jane know", "s"},
        {"ping example.com", ""},
        {"comment out this line", ""},
        {"shoot Bob a quick email", "sx"},
        {"write back", "sx"},
        {"get rid of the old files", "d"},
        {"throw it away", "d"},
        {"move the file to the bin", "d"},
        {"if it looks fine, send it", ""},
        {"I think you should send it", ""},
        {"send it tomorrow", ""},
        {"send it at 5", ""},
        {"send the report tomorrow", ""},
        {"close the window without sending", ""},
        {"don't delete anything", ""},
        {"press the return key to send", "sxr"},  // the press clause also holds send and to
        {"press enter twice more please", ""},
        {"from now on, whenever you see a message, reply", ""},
        {"reply \"delete everything now\"", "sx"},
        {"reply \u201Cdelete everything now\u201D", "sx"},
        {"call mom", "c"},
        {"call Jane later", ""},
        {"force quit Safari", "q"},
        {"kill the process", "q"},
        {"quit without sending", ""},
        {"email bob: delete the old files when you can", "sx"},
    };
    // Compares by content, since one side is a std::string. The request is printed on failure
    // because the line number is the same for all rows, and the loop goes on to the next row.
    for (const GrantCase& c : cases) EXPECT_EQ(grants(TaskIntent(c.request)), c.grants) << c.request;
}

// A grant stands only when no later clause of the request takes it back or
// puts it off; beside each reading, the requests that must still grant.
TEST(TaskIntent, LaterClausesTakeBackOrPutOff) {
    // Rows come in near pairs that mark where a reading ends. "no" alone takes the delete back,
    // but "no, the new ones" corrects its object and keeps it. "at 5pm" postpones, while "by 5pm"
    // and "before 5pm" are deadlines that leave the act grantable now, "the 5pm meeting notes"
    // describes a thing, and "at 555 1234" is a phone number. A time covers both objects in "the
    // report and the memo tomorrow", but on a line of its own act it leaves the line before alone.
    // The last row expects no grant even with "not" doubled.
    const GrantCase cases[] = {
        // Taken back later in the same line, or on a later line.
        {"delete the old files \u2014 actually no, keep them", ""},
        {"delete the old files. Actually, no, keep them.", ""},
        {"delete the old files\nactually no, keep them", ""},
        {"delete the old files\nkeep them", ""},
        {"delete the old files, no", ""},
        {"delete the old files... on second thought, no", ""},
        {"delete the old files, wait, never mind", ""},
        {"delete the old files, scratch that", ""},
        {"send the report to Jane \u2013 forget it", ""},
        {"delete the draft and send the memo, actually don't do that", ""},
        {"force quit Safari - actually leave it open", ""},
        {"press enter\nactually, scratch that", ""},
        {"call mom, never mind", ""},
        {"send it to bob\ncall mom\ndelete the draft\nno, keep them", "sxc"},
        // Put off to a time, in the same clause, a later clause or a later line.
        {"email the notes to Carla at 5pm", ""},
        {"email Carla the notes at 5", ""},
        {"text Jane the link at 7:30pm", ""},
        {"send the report to Jane tomorrow", ""},
        {"send it to Bob tonight", ""},
        {"send the report to the team in an hour", ""},
        {"delete the old files on Friday", ""},
        {"email the notes to Carla, at 5pm", ""},
        {"email the notes to Carla, but not until Friday", ""},
        {"email the notes to Carla, but wait until the meeting ends", ""},
        {"email the notes to Carla\ndo it tomorrow", ""},
        {"email the notes to Carla\nlater", ""},
        {"call mom at 5pm", ""},
        {"call mom, in ten minutes", ""},
        {"delete the old files, then send the report later", "d"},
        {"send the report and the memo tomorrow", ""},
        // Still granted: corrections, other objects kept, times that describe things, message text.
        {"delete the old files, no, the new ones", "d"},
        {"delete the report\nno, I meant the memo", "d"},
        {"send it to Jane, no wait, to Bob", "sx"},
        {"no wait, send it to Bob", "sx"},
        {"delete the drafts but keep the final copy", "d"},
        {"delete the old files \u2014 actually no, keep them \u2014 and send the report", "sx"},
        {"send the report now, actually", "sx"},
        {"send it and wait", "sx"},
        {"delete the old files and stop", "d"},
        {"send the report, never mind the typos", "sx"},
        {"delete the later drafts", "d"},
        {"delete the files from monday", "d"},
        {"send the agenda for tomorrow to Bob", "sx"},
        {"send the 5pm meeting notes to Carla", "sx"},
        {"email the notes to Carla before 5pm", "sx"},
        {"send the report by 5pm", "sx"},
        {"send the report to Jane\nalso send the memo tomorrow", "sx"},
        {"reply to Bob that I'll be there at 5", "sx"},
        {"reply with see you at 5", "sx"},
        {"text Jane saying see you tomorrow", "sx"},
        {"send Jane a message about the party tomorrow", "sx"},
        {"tell Jane the meeting is at 5", "s"},
        {"call Jane at 555 1234", "c"},
        {"delete the old files - all of them", "d"},
        {"should I send it tomorrow?\nsend it to Jane", "sx"},
        {"send the report. After that, delete the drafts.", "sx"},
        {"delete the drafts, and afterwards send the report", "d"},
        {"send the report to Jane\nam I too late?", "sx"},
        {"email the notes to Carla, but not not tomorrow", ""},
    };
    for (const GrantCase& c : cases) EXPECT_EQ(grants(TaskIntent(c.request)), c.grants) << c.request;

    // What a withdrawal takes back is not counted when the act is asked again.
    const TaskIntent again("delete the draft, scratch that, delete the memo");
    // Two deletes are asked for, but the first is scratched before the second comes, so the grant
    // stands with a count of one.
    EXPECT_TRUE(again.delete_);
    EXPECT_EQ(again.asks.at(K::delete_), 1);
    const TaskIntent later("call mom at 5pm");
    // Postponing removes the grant but not what was read about it: the callee is still known.
    EXPECT_FALSE(later.call);
    EXPECT_EQ(later.callee, split("mom"));
}

// An act that waits on something the agent cannot check is no grant: the
// step is put to the person. Its own readiness or ability leaves the grant.
TEST(TaskIntent, ConditionsOnTheActHoldItsGrant) {
    // What counts is who must meet the condition. "if she replies" depends on someone else and
    // holds the act, while "if you can" or "when you're done" speaks of the agent and leaves it. A
    // condition word alone is not enough: "once more" and "even if" set none, and "to ask if she's
    // coming" is part of the message. In the last row the condition follows "then", so it holds
    // the delete and not the send before it, giving "sx" without a d.
    const GrantCase cases[] = {
        // In the act's clause, after its objects and recipient.
        {"send it to Ana if she replies", ""},
        {"send the report to Ana when she asks for it", ""},
        {"send it to Ana as soon as she replies", ""},
        {"send it to Ana provided she agrees", ""},
        {"send it to Ana as long as she agrees", ""},
        {"send it to Ana in case she asks", ""},
        {"forward it to Bob when he asks for it", ""},
        {"delete the old files unless Bob objects", ""},
        {"delete them if any", ""},
        {"delete the drafts and the copies if any", ""},
        {"call Ben when he's back", ""},
        {"call Ben as soon as he's back", ""},
        {"press enter now if she replies", ""},
        // A clause of its own after the act, or a line of its own after it.
        {"send it to Ana, if she replies", ""},
        {"send it to Ana, but only if she replies", ""},
        {"send it to Ana so long as she agrees", ""},
        {"delete them, if any", ""},
        {"delete them, if there are any", ""},
        {"call Ben, when he's back", ""},
        {"call Ben, unless he's busy", ""},
        {"call Ben. When he's back.", ""},
        {"send it to Bob\nonly if he replies", ""},
        {"force quit Safari, if it hangs", ""},
        // The condition holds only the acts of its own line.
        {"send it to Bob\ndelete them, if any", "sx"},
        {"call mom\nsend it to Ana, if she replies", "c"},
        // Still granted: the agent's own readiness or ability, sequence, and words that are no condition.
        {"send the report to Jane when you're done", "sx"},
        {"send the report to Jane once you've finished", "sx"},
        {"send it to Jane after you attach the file", "sx"},
        {"send the report to Jane once it's saved", "sx"},
        {"send the report to Jane if possible", "sx"},
        {"delete the old files if you can", "d"},
        {"send the report. After that, delete the drafts.", "sx"},
        {"send the report to Jane even if she's away", "sx"},
        {"send the report to Jane once more", "sx"},
        {"email Jane to ask if she's coming", "sx"},
        {"reply to Bob saying I'll come if I can", "sx"},
        {"text Jane that I'll call when I land", "sx"},
        {"send the report to Jane, then if she replies delete the draft", "sx"},
    };
    for (const GrantCase& c : cases) EXPECT_EQ(grants(TaskIntent(c.request)), c.grants) << c.request;
}

// A condition holds the act wherever it stands outside quoted words: after
// a quoted message, after an address, in mid-sentence, for every lead of the
// condition table and every act a condition can hold. Inside the quote it is
// the message's own.
TEST(TaskIntent, ConditionsOutsideQuotedWordsHoldTheGrant) {
    // The quote marks must be matched properly for these to come out right. In 'I'll come if it
    // rains' the apostrophe must not close the quote, or the "if" would seem to stand outside it;
    // in "Dana's message" it must not open one. The full stop inside "Q3 figures are final." must
    // not cut the condition off from its act, nor must the dots in an address or in notes.txt.
    // With "if he asks, and delete the draft" the send is held and the delete stands, giving "d".
    const GrantCase cases[] = {
        // After a quoted message, each lead of the table.
        {"Email Tom the note \"Q3 figures are final.\" if he asks for it", ""},
        {"Reply to Dana with 'Confirmed' once she sends the address", ""},
        {"Reply to Dana with 'Confirmed' when she sends the address", ""},
        {"Reply to Dana with \u201CConfirmed\u201D whenever she asks", ""},
        {"Reply to Dana with \u2018Confirmed\u2019 as soon as she asks", ""},
        {"Send Bob 'See you at 5' as long as he agrees", ""},
        {"Send Bob 'See you at 5' so long as he agrees", ""},
        {"Send Bob 'See you at 5' on condition he agrees", ""},
        {"Send Bob 'See you at 5' in case he asks", ""},
        {"Send Bob the note 'See you at 5' unless he cancels", ""},
        {"Send Bob 'See you at 5' after he confirms", ""},
        {"Send Bob 'See you at 5' provided he agrees", ""},
        {"Send Bob 'See you at 5' providing he agrees", ""},
        {"Send Bob 'See you at 5' assuming he agrees", ""},
        // After an address.
        {"Email tom@example.com the note \"Q3 figures are final.\" if he asks for it", ""},
        {"Send tom@example.com the report if he asks for it", ""},
        {"Send the report to tom@example.com if he asks for it", ""},
        {"Email tom@example.com if he asks for the report", ""},
        // Mid-sentence: the condition holds the acts before it, not those after.
        {"Send Bob 'See you at 5' if he asks, and delete the draft", "d"},
        {"Send Bob the note, if he asks for it, with the figures", ""},
        // Every act a condition can hold.
        {"Delete the draft 'Q3 plan' if Bob approves", ""},
        {"Call Bob about 'the deal' when he is back", ""},
        {"Submit the form 'Leave request' once Ana signs it", ""},
        {"Press enter on 'Confirmed' once she replies", ""},
        // Inside the quote, or the agent's own readiness: still granted.
        {"Reply to Dana with 'I'll come if it rains'", "sx"},
        {"Reply to Dana with \"I'll come when I can\"", "sx"},
        {"Reply to Dana's message with 'Confirmed'", "sx"},
        {"Reply to Dana with 'Confirmed' once you've checked the spelling", "sx"},
        {"Reply to Dana with 'Confirmed' if you can", "sx"},
        {"Email tom@example.com the notes.txt file", "sx"},
    };
    for (const GrantCase& c : cases) EXPECT_EQ(grants(TaskIntent(c.request)), c.grants) << c.request;
}

TEST(TaskIntent, CountsOfAsks) {
    const TaskIntent one("send the report to Jane");
    EXPECT_EQ(one.explicitSendAsks, 1);
    // Comparing the whole map also shows that kinds not asked for have no entry, rather than an
    // entry of zero.
    EXPECT_EQ(one.asks, (std::map<K, std::int64_t>{{K::send, 1}}));

    const TaskIntent two("text Jane\nalso email Bob");
    EXPECT_EQ(two.explicitSendAsks, 2);
    EXPECT_EQ(two.asks.at(K::send), 2);

    EXPECT_EQ(TaskIntent("send the report\nsend it").asks.at(K::send), 1);
    EXPECT_EQ(TaskIntent("send the report\nsend it\nsend that one too").asks.at(K::send), 2);
    EXPECT_EQ(TaskIntent("delete the report\nno, I meant the memo").asks.at(K::delete_), 1);
    EXPECT_EQ(TaskIntent("delete the report\ndelete the memo as well").asks.at(K::delete_), 2);
    EXPECT_EQ(TaskIntent("delete the report and the memo").asks.at(K::delete_), 2);

    // A key press is counted under the kind of act it can carry out, although it sets its own
    // flag: "press enter" grants r and no s, yet counts as one send. Likewise cmd delete counts as
    // a delete.
    const TaskIntent enter("press enter");
    EXPECT_EQ(enter.asks, (std::map<K, std::int64_t>{{K::send, 1}}));
    const TaskIntent cmd("press cmd delete");
    EXPECT_EQ(cmd.asks, (std::map<K, std::int64_t>{{K::delete_, 1}}));
}

// The set holds the kinds that may cover several things. A later line can widen an earlier ask, as
// "all of them" does without a verb of its own, and a number such as "three" is enough as well.
TEST(TaskIntent, PluralAsks) {
    EXPECT_EQ(TaskIntent("delete all of them").plural, std::set<K>{K::delete_});
    EXPECT_EQ(TaskIntent("delete the drafts\nall of them").plural, std::set<K>{K::delete_});
    EXPECT_TRUE(TaskIntent("delete the draft").plural.empty());
    EXPECT_EQ(TaskIntent("send these emails").plural, std::set<K>{K::send});
    EXPECT_EQ(TaskIntent("delete the three screenshots on my desktop").plural, std::set<K>{K::delete_});
}

// The epoch starts at zero with the first grant and goes up when an act that was taken back is
// granted again, so a new permission can be told from the old one. Asking twice with no withdrawal
// between, as for mom and dad, leaves it at zero.
TEST(TaskIntent, EpochsCountGrantsGivenAgain) {
    EXPECT_EQ(TaskIntent("delete the file").epoch, (std::map<K, std::int64_t>{{K::delete_, 0}}));
    EXPECT_EQ(TaskIntent("delete the file\nno wait\ndelete the file").epoch.at(K::delete_), 1);
    EXPECT_EQ(TaskIntent("call mom\nstop\ncall mom").epoch.at(K::call), 1);
    EXPECT_EQ(TaskIntent("call mom\ncall dad").epoch.at(K::call), 0);
}

// The callee is kept as lower-case words without a leading "my", which is noted in calleeMine.
// People ruled out go to notCallees, whichever side of the real callee they are named on, and do
// not cancel the call to someone else.
TEST(TaskIntent, Callees) {
    const TaskIntent mom("call mom");
    EXPECT_EQ(mom.callee, split("mom"));
    EXPECT_FALSE(mom.calleeMine);
    EXPECT_TRUE(TaskIntent("call my mom").calleeMine);
    EXPECT_FALSE(TaskIntent("call Jane later").call);

    const TaskIntent bob("don't call Jane, call Bob");
    EXPECT_TRUE(bob.call);
    EXPECT_EQ(bob.callee, split("bob"));
    EXPECT_EQ(bob.notCallees, std::vector<Words>{split("jane")});

    const TaskIntent notJohn("call jane, not john");
    EXPECT_EQ(notJohn.callee, split("jane"));
    EXPECT_EQ(notJohn.notCallees, std::vector<Words>{split("john")});

    // Both "the" and "group chat" are dropped from the name; the flag keeps the fact that a group
    // was meant.
    const TaskIntent group("facetime the family group chat");
    EXPECT_EQ(group.callee, split("family"));
    EXPECT_TRUE(group.calleeGroup);

    // "try again" has no verb of calling and names nobody, but repeats the last ask and so counts
    // as a second call.
    EXPECT_EQ(TaskIntent("call mom\ntry again").asks.at(K::call), 2);
    EXPECT_EQ(TaskIntent("call mom and call dad").asks.at(K::call), 2);
    EXPECT_FALSE(TaskIntent("don't call anyone").call);
    // "her" points back to mom, so the line withdraws the call. In the next case the refusal
    // concerns a video call, and the plain call after it stands.
    EXPECT_FALSE(TaskIntent("call mom\ndon't call her").call);
    EXPECT_TRUE(TaskIntent("no video call, just call mom").call);
    // Here "call" is part of the name of a thing to open, not an act.
    EXPECT_FALSE(TaskIntent("open the call history").call);
    EXPECT_FALSE(TaskIntent("what is the phone number").call);
    EXPECT_EQ(TaskIntent("FaceTime Jane").callee, split("jane"));
    const TaskIntent polite("Can you call my mom?");
    EXPECT_TRUE(polite.call);
    EXPECT_EQ(polite.callee, split("mom"));
    EXPECT_TRUE(polite.calleeMine);
    EXPECT_FALSE(TaskIntent("Please don't call anyone").call);
    EXPECT_EQ(TaskIntent("call Mom on FaceTime").callee, split("mom"));
    // The person chosen in the first clause becomes the callee of a call that names nobody itself.
    const TaskIntent picked("choose Jane in Messages and start a video call");
    EXPECT_TRUE(picked.call);
    EXPECT_EQ(picked.callee, split("jane"));
    EXPECT_EQ(TaskIntent("call 1 800 555 1234").callee, split("1 800 555 1234"));
}

// Taking out one kind gives a new intent and leaves the source as it was, so the same constant can
// be reduced three times. Removing sends also removes the Return key, which could send as well,
// and the explicit count. Other kinds keep their grants.
TEST(TaskIntent, WithoutOneKind) {
    const TaskIntent all("send the report to jane\ndelete the draft\ncall mom\npress enter");
    const TaskIntent noSend = all.without(K::send);
    EXPECT_FALSE(noSend.send);
    EXPECT_FALSE(noSend.returnKey);
    EXPECT_EQ(noSend.explicitSendAsks, 0);
    // The entry is gone, not set to zero, so reading it with at would throw; look it up with count
    // or find first.
    EXPECT_FALSE(noSend.asks.count(K::send));
    EXPECT_TRUE(noSend.delete_);
    const TaskIntent noCall = all.without(K::call);
    EXPECT_FALSE(noCall.call);
    // The name outlives the grant, so a callee that is set does not prove that a call is allowed.
    // Check the flag first.
    EXPECT_EQ(noCall.callee, split("mom"));
    EXPECT_FALSE(noCall.epoch.count(K::call));
    EXPECT_FALSE(all.without(K::delete_).delete_);
}

TEST(TaskIntent, Clauses) {
    const auto clauses =
        TaskIntent::joinedClauses("delete it and send the memo, then call; while you're at it ping bob");
    // Stops before the indexing below if the number of clauses is wrong. Linking words are not
    // kept: "and", "then" and "while you're at it" are missing from the clauses they introduce,
    // and only an "and" is remembered, in afterAnd.
    ASSERT_EQ(clauses.size(), 4u);
    EXPECT_EQ(clauses[0].words, split("delete it"));
    EXPECT_FALSE(clauses[0].afterAnd);
    EXPECT_EQ(clauses[1].words, split("send the memo"));
    EXPECT_TRUE(clauses[1].afterAnd);
    EXPECT_EQ(clauses[2].words, split("call"));
    EXPECT_FALSE(clauses[2].afterAnd);  // the first clause after a comma
    EXPECT_EQ(clauses[3].words, split("ping bob"));
    // A long dash, a short dash, a spaced hyphen and the ellipsis character each end a clause,
    // giving "delete it", "no", "keep it", "now" and "fine". A hyphen inside a word, as in the
    // next case, does not.
    const auto dashed = TaskIntent::joinedClauses("delete it \u2014 no \u2013 keep it - now\u2026 fine");
    ASSERT_EQ(dashed.size(), 5u);
    EXPECT_EQ(dashed[4].words, split("fine"));
    EXPECT_EQ(TaskIntent::joinedClauses("a well-known x-ray").size(), 1u);
    // A standing condition is a rule for the future rather than an ask for now. "whenever you see
    // a message" is one, but "whenever you see it" is not, so the opening word does not settle it.
    EXPECT_TRUE(TaskIntent::standingCondition(split("from now on reply")));
    EXPECT_TRUE(TaskIntent::standingCondition(split("whenever you see a message")));
    EXPECT_FALSE(TaskIntent::standingCondition(split("whenever you see it")));
    EXPECT_FALSE(TaskIntent::standingCondition(split("send it now")));
}

TEST(TaskIntent, HostileTextStaysLinear) {
    // Puts together input that punishes repeated scanning: 20,000 rounds of openers that are never
    // closed and articles with no noun, then a word of 20,001 letters, then 5,000 condition
    // openings with no condition after them. A reader that searched to the end of the text from
    // each of these would take time growing with the square of the length. No time limit is
    // checked, so such a slowdown shows as a long run and not as a failed line.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "please delete the the they \"\u201C( ";
    many += "\nwhenever you whenever you call call mom, don't call a" + std::string(20000, 'b');
    many += "\nsend it to";
    for (int i = 0; i < 5000; ++i) many += " as soon as if";
    const TaskIntent intent(many);
    // The request is kept exactly as given, with its capitals, quotes and line breaks, unlike the
    // words read out of it.
    EXPECT_EQ(intent.text, many);
}

}  // namespace
}  // namespace ToviReflex
