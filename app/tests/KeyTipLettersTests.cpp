#include "app/KeyTipLetters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrum::KeyTipName;

struct LettersCase {
    const char* name;
    std::vector<KeyTipName> items;
    std::string keys;  // one a thing, in order
};

class KeyTipLetters : public ::testing::TestWithParam<LettersCase> {};

TEST_P(KeyTipLetters, GivesEachThingOneFreeLetter) {
    const std::vector<char> keys = kestrum::keyTipLetters(GetParam().items);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, KeyTipLetters,
    ::testing::Values(
        // The tabs: the application button's F and Home's H as given, the others their first free letter.
        LettersCase{"Tabs",
                    {{"File", 'F'}, {"Home", 'H'}, {"Chromatogram"}, {"Mass Spectra"}, {"MS Library"}, {"Tools"}, {"Help"}},
                    "FHCMSTE"},
        // A given letter is kept even when an earlier thing's name starts with it.
        LettersCase{"GivenLettersGoFirst", {{"Auto"}, {"Copy All", 'A'}}, "UA"},
        // An "&" marks the letter a thing prefers, while it is free.
        LettersCase{"Mnemonics", {{"&Close"}, {"Close A&ll"}, {"E&xit"}, {"Cl&ear"}}, "CLXE"},
        LettersCase{"TakenMnemonicFallsBackToTheName", {{"Print", 'P'}, {"&Preview"}}, "PR"},
        // Case and spaces do not count; digits do.
        LettersCase{"LowerCaseAndDigits", {{"1 run.ms"}, {"2 run.ms"}, {"  x"}}, "12X"},
        // A name whose letters are all taken gets the first free letter of the alphabet.
        LettersCase{"NameExhausted", {{"Ab"}, {"Ba"}, {"ab"}}, "ABC"},
        LettersCase{"EmptyName", {{"Z"}, {""}}, "ZA"},
        LettersCase{"Nothing", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyTipLetters, RunsOutOnlyAfterThirtyFiveKeys) {
    const std::vector<KeyTipName> many(36, KeyTipName{"x"});
    const std::vector<char> keys = kestrum::keyTipLetters(many);
    EXPECT_EQ(std::string(keys.begin(), keys.end() - 1), "XABCDEFGHIJKLMNOPQRSTUVWYZ123456789");
    EXPECT_EQ(keys.back(), '\0');
}

struct MnemonicCase {
    const char* label;
    char letter;
    const char* shown;
};

TEST(KeyTipLetters, MarksTheMenuEntrysLetter) {
    for (const MnemonicCase& c : {MnemonicCase{"Cascade", 'C', "&Cascade"}, MnemonicCase{"Tile Verticle", 'I', "T&ile Verticle"},
                                  MnemonicCase{"Open into Current Window", 'P', "O&pen into Current Window"},
                                  MnemonicCase{"Tile Horizontal", 'z', "Tile Hori&zontal"},
                                  MnemonicCase{"&New Window", 'W', "&New Window"}, MnemonicCase{"Tabs", 'Q', "Tabs"},
                                  MnemonicCase{"Tabs", '\0', "Tabs"}})
        EXPECT_EQ(kestrum::withMnemonic(c.label, c.letter), c.shown) << c.label;
}

}  // namespace
