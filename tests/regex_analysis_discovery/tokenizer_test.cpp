// Tokens and signatures of typical lines and of the tokeniser's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "regex_analysis/discovery/signature.hpp"
#include "regex_analysis/discovery/signature_code.hpp"
#include "regex_analysis/discovery/tokenizer.hpp"

namespace {

using namespace regex_analysis::discovery;
using K = TokenKind;

// The expected tokens hold both the text and the kind, so a case fails when a boundary moves as
// well as when a run is classed differently.
struct TokCase {
  std::string line;
  std::vector<Token> tokens;
};

class Tokenize : public ::testing::TestWithParam<TokCase> {};

// The whole vector is compared at once. Token texts are not always slices of the line: "a\t \r b"
// yields a single blank for its three whitespace characters, and "ab  cd" yields "ab cd" with one
// blank.
TEST_P(Tokenize, GivesTheTokens) {
  const auto& c = GetParam();
  EXPECT_EQ(tokenize(c.line), c.tokens) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenize,
    ::testing::Values(
        TokCase{"GET /index.html 200", {{"GET", K::Word}, {" ", K::Space}, {"/index.html", K::FilePath}, {" ", K::Space}, {"200", K::Int}}},
        TokCase{"a.b.c", {{"a.b.c", K::Dotted}}},
        TokCase{"foo.", {{"foo", K::Word}, {".", K::Other}}},
        TokCase{"end..", {{"end.", K::Dotted}, {".", K::Other}}},
        TokCase{"net::tcp::Socket", {{"net::tcp::Socket", K::Ident}}},
        TokCase{"a::1", {{"a", K::Word}, {":", K::Punct}, {":", K::Punct}, {"1", K::Int}}},
        TokCase{"x.y::z", {{"x.y::z", K::Ident}}},
        TokCase{"1.2.3", {{"1.2", K::Float}, {".", K::Other}, {"3", K::Int}}},
        TokCase{"10.0.0.1", {{"10.0", K::Float}, {".", K::Other}, {"0.1", K::Float}}},
        TokCase{"-5", {{"-", K::Punct}, {"5", K::Int}}},
        TokCase{"0xZZ", {{"0x", K::Hex}, {"ZZ", K::Word}}},
        TokCase{"0X", {{"0X", K::Hex}}},
        TokCase{"~/.config", {{"~/.config", K::FilePath}}},
        TokCase{"~x", {{"~", K::Punct}, {"x", K::Word}}},
        TokCase{"C:\\Windows\\System32", {{"C", K::Word}, {":", K::Punct}, {"\\Windows\\System32", K::FilePath}}},
        TokCase{"x://y/z", {{"x", K::Word}, {":", K::Punct}, {"/", K::Punct}, {"/y/z", K::FilePath}}},
        TokCase{"a\t \r b", {{"a", K::Word}, {" ", K::Space}, {"b", K::Word}}},
        TokCase{"de ad be ef x", {{"de ad be ef", K::HexBytes}, {" ", K::Space}, {"x", K::Word}}},
        TokCase{"ab  cd", {{"ab cd", K::HexBytes}}},
        TokCase{"ab", {{"ab", K::Word}}},
        TokCase{"0a 1b", {{"0", K::Int}, {"a", K::Word}, {" ", K::Space}, {"1", K::Int}, {"b", K::Word}}},
        TokCase{"lib2.so _x", {{"lib2.so", K::Dotted}, {" ", K::Space}, {"_x", K::Ident}}},
        // A UTF-8 character stays whole, whatever its length.
        TokCase{"Grüße € 𝄞x", {{"Gr", K::Word}, {"ü", K::Other}, {"ß", K::Other}, {"e", K::Word}, {" ", K::Space}, {"€", K::Other}, {" ", K::Space}, {"𝄞", K::Other}, {"x", K::Word}}},
        TokCase{"   ", {{" ", K::Space}}},
        TokCase{"", {}}));

// The byte 0xff cannot start a UTF-8 character, so the token carries the two-byte UTF-8 form of
// U+00FF instead of the raw byte. The text of a token thus stays valid UTF-8 even when the log is
// not. The suite of the cases above registers as Lines/Tokenize, so this plain one does not clash
// with it.
TEST(Tokenize, ByteThatStartsNoCharacterIsReadAsLatin1) {
  const auto t = tokenize(std::string("a\xff", 2));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], (Token{"ÿ", K::Other}));
}

// Runs the whole chain from line to tokens to signature and spells each part as a key: "S" for
// whitespace, "L:" with the text of a literal, "V:" with the kind of a value.
std::vector<std::string> keys_of(const std::string& line) {
  std::vector<std::string> out;
  for (const auto& p : tokens_to_signature(tokenize(line))) out.push_back(sig_part_to_key(p));
  return out;
}

// The prefix is what sig_prefix_key gives for the line. In these cases it is the literals before
// the first value, joined by single blanks with the whitespace parts left out.
struct SigCase {
  std::string line;
  std::vector<std::string> keys;
  std::string prefix;
};

class Signatures : public ::testing::TestWithParam<SigCase> {};

// Both results start from the same tokens. A line that opens with a value, such as the access
// log's address, has an empty prefix, and so has a line of whitespace only.
TEST_P(Signatures, KeysAndRankingKey) {
  const auto& c = GetParam();
  EXPECT_EQ(keys_of(c.line), c.keys) << c.line;
  EXPECT_EQ(sig_prefix_key(tokens_to_signature(tokenize(c.line))), c.prefix) << c.line;
}

// Paths swallow more than a reader may expect: in "[12/Mar/2024:10" the int 12 is followed by the
// path "/Mar/2024", and "HTTP/1.1" is the literal HTTP plus a path. A word with a digit or an
// underscore, like host1 or user_id, is an identifier and so a value, not a literal.
INSTANTIATE_TEST_SUITE_P(
    TypicalLines, Signatures,
    ::testing::Values(
        // access log
        SigCase{"10.0.0.1 - - [12/Mar/2024:10:00:01] \"GET /index.html HTTP/1.1\" 200 512",
                {"V:float", "L:.", "V:float", "S", "L:-", "S", "L:-", "S", "L:[", "V:int", "V:dirpath", "L::", "V:int", "L::",
                 "V:int", "L::", "V:int", "L:]", "S", "L:\"", "L:GET", "S",
                 "V:dirpath", "S", "L:HTTP", "V:dirpath", "L:\"", "S", "V:int", "S", "V:int"},
                ""},
        // syslog ("12 10" are two two-digit pairs and join as hex bytes)
        SigCase{"Mar 12 10:00:01 host1 sshd[4242]: Accepted password for root",
                {"L:Mar", "S", "V:hexbytes", "L::", "V:int", "L::", "V:int", "S", "V:ident", "S", "L:sshd",
                 "L:[", "V:int", "L:]", "L::", "S", "L:Accepted", "S", "L:password", "S", "L:for", "S", "L:root"},
                "Mar"},
        // key=value
        SigCase{"level=info user_id=42 took=1.5 msg=\"ok\"",
                {"L:level", "L:=", "L:info", "S", "V:ident", "L:=", "V:int", "S", "L:took", "L:=", "V:float", "S",
                 "L:msg", "L:=", "L:\"", "L:ok", "L:\""},
                "level = info"},
        // UTF-8 text
        SigCase{"Größe: 42 Blöcke", {"L:Gr", "L:ö", "L:ß", "L:e", "L::", "S", "V:int", "S", "L:Bl", "L:ö", "L:cke"},
                "Gr ö ß e :"},
        SigCase{"ERROR: connection refused 42", {"L:ERROR", "L::", "S", "L:connection", "S", "L:refused", "S", "V:int"},
                "ERROR : connection refused"},
        SigCase{"  \t ", {}, ""}));

// The grouping key of discovery is the encoding: it must spell the same
// signature and tell literals apart whatever bytes they hold.
TEST(SignatureCode, SpellsTheSignature) {
  // Some samples hold text that looks like a key, such as S, V0 and L, so literal text that was
  // taken for a marker would show up as a different signature.
  for (const std::string line : {"", "   ", " a  b ", "GET /index.html 200", "x=1 y=\"S\" V0 L", "Größe: 42 Blöcke",
                                 "de ad be ef at 0x7ff lib2.so ~/x C:\\y 1.5"}) {
    const auto tokens = tokenize(line);
    std::string code;
    // The return value tells whether the signature has at least one literal; the scan over the
    // parts below works that out independently.
    const bool literal = encode_signature(tokens, code);
    const Signature sig = tokens_to_signature(tokens);
    EXPECT_EQ(decode_signature(code), sig) << line;
    EXPECT_EQ(literal, std::any_of(sig.begin(), sig.end(), [](const SigPart& p) { return p.type == SigPart::Type::Literal; }));
  }
  // The two lines hold the same characters with the blank moved by one place, so an encoding that
  // let literals run into their neighbours could give both the same code and put unlike lines in
  // one group.
  std::string a, b;
  encode_signature(tokenize("S V0"), a);
  encode_signature(tokenize("SV 0"), b);
  EXPECT_NE(a, b);
}

// "L:" reads back as an empty literal, and the text after the colon is kept with its blanks, as in
// "L:x y".
TEST(SigKeys, ReadBackWhatTheyWrite) {
  for (const std::string key : {"S", "L:", "L:x y", "V:int", "V:float", "V:hex", "V:hexbytes", "V:path", "V:dirpath", "V:ident"}) {
    auto p = sig_part_from_key(key);
    // The part is dereferenced on the next line, so an unreadable key has to end the test here.
    ASSERT_TRUE(p) << key;
    EXPECT_EQ(sig_part_to_key(*p), key);
  }
  // Refused are a marker in the wrong case, an unknown value kind, an empty key, a kind left blank
  // and an unknown leading letter.
  for (const std::string key : {"s", "V:number", "", "V:", "X:1"}) EXPECT_FALSE(sig_part_from_key(key)) << key;
}

}  // namespace
