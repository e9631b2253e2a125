/*
 * Tests DES on three levels: single blocks, texts and hexadecimal texts. DesMakeSubKeys prepares
 * the round keys that DesCryptBlock works with; the text functions cut their input into 8-byte
 * blocks, one byte per character, and the hex functions write each cipher byte as two digits.
 * Published vectors pin down the block level, while the upper levels are checked mainly by round
 * trips and by comparing equivalent inputs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestSupport.h"

#include "BrevError.h"
#include "DES.h"
#include "DbKey.h"

namespace {

// Byte i comes from digits 2i and 2i+1, so 1334... starts with 0x13, 0x34. The text must hold at
// least 16 digits, as its length is not checked.
DesBlock Hex8(const char* hex) {
    DesBlock b{};
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return b;
}

// Widens each byte to one character without decoding: 0x85 becomes U+0085.
std::wstring Chars(const DesBlock& b) { return std::wstring(b.begin(), b.end()); }


} // namespace

TEST(Des, KnownAnswerVectors) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"}, // "Now is t"
        {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"}, // parity bits ignored
        {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
    };
    for (const auto& c : cases) {
        const DesSubKeys keys = DesMakeSubKeys(Hex8(c.key));
        // Second argument 0 encrypts and 1 decrypts, both with the same round keys.
        EXPECT_EQ(DesCryptBlock(keys, 0, Hex8(c.plain)), Hex8(c.cipher)) << c.key;
        EXPECT_EQ(DesCryptBlock(keys, 1, Hex8(c.cipher)), Hex8(c.plain)) << c.key;
        // The text form of the same block (a text may not end in U+0000).
        if (Hex8(c.plain)[7] != 0)
            EXPECT_EQ(EncryptText(Chars(Hex8(c.plain)).substr(0, 8), Chars(Hex8(c.key))), Chars(Hex8(c.cipher)))
            << c.key;
    }
}

// The design program's reader thread and breveditor's exports, called from any thread, build
// keys at the same time as the window's thread: each call keeps its own round keys.
TEST(Des, ThreadsWithDifferentKeysAtTheSameTime) {
    // 55 characters, so each call runs through seven blocks, the last one padded.
    const std::wstring text = L"The quick brown fox jumps over the lazy dog, 0123456789";
    const std::wstring keys[4] = {L"alpha123", L"bravo456", L"charlie7", L"delta890"};
    std::wstring expected[4];
    // The reference results are made before any other thread starts, so no concurrent call can
    // have disturbed them.
    for (int k = 0; k < 4; ++k) expected[k] = EncryptTextHex(text, keys[k]);
    // Atomic because all four threads count into it. It is compared once, after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < 400; ++i) {
                if (EncryptTextHex(text, keys[k]) != expected[k]) ++wrong;
                if (DecryptTextHex(expected[k], keys[k]) != text) ++wrong;
            }
        });
    // The threads hold references to the keys, the expected texts and the counter, so they must
    // end before these go out of scope. Only k is captured by value, since the loop changes it.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Des, TextRules) {
    std::wstring key = L"secret";
    std::wstring c = EncryptText(L"abc", key);
    // Three characters are filled up to one whole block of eight.
    EXPECT_EQ(c.size(), 8u);
    EXPECT_EQ(DecryptText(c, key), L"abc");

    // Short keys are padded with U+0000, long keys cut after 8 characters.
    EXPECT_EQ(EncryptText(L"abcdefgh", L"ab"), EncryptText(L"abcdefgh", std::wstring(L"ab\0\0\0\0\0\0", 8)));
    EXPECT_EQ(EncryptText(L"abcdefgh", L"123456789012345678901"), EncryptText(L"abcdefgh", L"12345678"));

    EXPECT_EQ(EncryptText(L"", key), L"");
    EXPECT_EQ(DecryptText(L"", key), L"");

    // Only the low byte of a character counts.
    EXPECT_EQ(EncryptText(L"\x4E2D", key), EncryptText(L"\x2D", key));
    // U+4E2D and U+6587 go in as 2D and 87, so their high bytes cannot come back.
    EXPECT_NE(DecryptText(EncryptText(L"中文", key), key), L"中文");

    std::wstring nine = L"123456789";
    // Nine characters need a second block with seven padding zeros, which decryption removes
    // again.
    EXPECT_EQ(DecryptText(EncryptText(nine, key), key), nine);
    std::wstring withNulInside(L"a\0b", 3);
    // Only zeros at the end count as padding; one between other characters is kept.
    EXPECT_EQ(DecryptText(EncryptText(withNulInside, key), key), withNulInside);

    // A trailing partial block is ignored.
    std::wstring twelve = EncryptText(L"12345678", key) + L"abcd";
    // Of the twelve characters, the first eight form a block and the last four are dropped without
    // an error.
    EXPECT_EQ(DecryptText(twelve, key), L"12345678");
}

TEST(Des, HexForms) {
    std::wstring key = L"208311946057281536401";
    std::wstring hex = EncryptTextHex(L"Brevanto", key);
    EXPECT_EQ(hex.size(), 2 * EncryptText(L"Brevanto", key).size());
    EXPECT_EQ(hex.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
    std::wstring lower = hex;
    for (auto& ch : lower) ch = towlower(ch);
    // Hex output is upper case, but input may be either.
    EXPECT_EQ(DecryptTextHex(lower, key), L"Brevanto");
    EXPECT_EQ(DecryptTextHex(hex + L"7", key), L"Brevanto"); // odd digit ignored

    EXPECT_EQ(HexToByte(L""), 0u);
    // 10 * 16 + 11 = 171.
    EXPECT_EQ(HexToByte(L"aB"), 171u);
    EXPECT_EQ(HexToByte(L"00"), 0u);
}

TEST(Des, Errors) {
    // A final U+0000 could not be told from padding and would be lost in decryption, so encryption
    // refuses it.
    EXPECT_EQ(ErrorOf([] { EncryptText(std::wstring(L"ab\0", 3), L"k"); }), L"Error: the last char is NULL char.");
    EXPECT_EQ(ErrorOf([] { HexToByte(L"0G"); }), L"Error: not a Hex String");
    // One bad pair fails the whole call, even after the valid 12.
    EXPECT_EQ(ErrorOf([] { DecryptTextHex(L"12zz", L"k"); }), L"Error: not a Hex String");
}

TEST(Des, DatabaseKeyTextComesFromTheBuildConstants) {
    // Only the length is checked, 1 to 24 characters, so the test does not depend on the
    // constants' values.
    std::wstring key = DbKeyText();
    EXPECT_FALSE(key.empty());
    EXPECT_LE(key.size(), 24u);
}
