/*
 * Checks hashing, base64, UUIDs and random bytes against fixed vectors and format rules. The
 * encoders and decoders are tested in both directions, then the decoders are given malformed input
 * that must yield nothing. Random output has no fixed answer, so its tests look at length, layout
 * and distinctness.
 */
#include <gtest/gtest.h>

#include <set>

#include "ToviPlatform/Data/Crypto.h"

using namespace ToviPlatform::Crypto;

TEST(CryptoSha256, NISTVectors) {
    // The 56-byte message needs a second block: padding adds at least 9 bytes, and 65 exceeds the
    // 64-byte block.
    const std::pair<std::string, const char*> cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, digest] : cases) EXPECT_EQ(sha256Hex(message), digest) << message.size();
    auto raw = sha256("abc");
    EXPECT_EQ(raw[0], 0xba);
    EXPECT_EQ(raw[31], 0xad);
    // The explicit length keeps the leading NUL, which would otherwise end the string at once.
    EXPECT_EQ(hex(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

TEST(CryptoBase64, RFC4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
        std::string url = encoded;
        // Strips the padding: "Zg==" becomes "Zg". For the empty text npos + 1 wraps to 0, so
        // nothing is erased.
        url.erase(url.find_last_not_of('=') + 1);
        EXPECT_EQ(base64urlEncode(plain), url);
        EXPECT_EQ(base64urlDecode(url), plain) << url;
    }
    // The first three bytes split into the six-bit values 62, 63, 62, 63, the two at which the
    // alphabets differ.
    const std::string bytes("\xfb\xff\xbf\x00\x3e", 5);
    EXPECT_EQ(base64Encode(bytes), "+/+/AD4=");
    EXPECT_EQ(base64urlEncode(bytes), "-_-_AD4");
    EXPECT_EQ(base64urlDecode("-_-_AD4"), bytes);
    EXPECT_EQ(base64Decode("+/+/AD4="), bytes);

    for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "Zm9v\n", " Zm9v", "Zm=v", "Zm9v====", "-_-_", "Zm9*"})
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    // Here padding itself is an error. A length of 4n + 1, as in "Zm9vY", leaves six bits over,
    // too few for a byte.
    for (const char* bad : {"+/+/", "Z", "Zm9vY", "Zg=", "Zm 9v"}) EXPECT_EQ(base64urlDecode(bad), std::nullopt) << bad;
}

TEST(CryptoIdentifiers, UUIDsAndRandomBytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = uuid();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(isUUID(id)) << id;
        // Index 14 holds the version digit and index 19 the variant.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_TRUE(isUUID("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // A version 1 identifier passes: isUUID accepts versions other than the one uuid() makes.
    EXPECT_TRUE(isUUID("E621E1F8-C36C-195A-93FC-0C247A3E6E5F"));
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                            "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"})
        EXPECT_FALSE(isUUID(bad)) << bad;

    EXPECT_EQ(randomBytes(0), "");
    EXPECT_EQ(randomBytes(33).size(), 33u);
    EXPECT_NE(randomBytes(32), randomBytes(32));
}
