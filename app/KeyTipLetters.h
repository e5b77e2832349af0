#pragma once
// The letters of the ribbon's key tips and of its dropdown menus' mnemonics: the letter a thing is
// given, else the first free one of its name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

/// One thing a key reaches at one level of the ribbon (a tab, a command of a page, a menu entry).
struct KeyTipName {
    std::string name;  ///< its text; an "&" marks the letter it prefers ("E&xit")
    char given = 0;    ///< the letter it is given, '\0' for none
};

/// The keys of one level, one each, in the order of `items`, upper case.
/// The given letters are kept. Every other thing takes the letter its "&" marks when that is still
/// free, else the first free letter (or digit) of its name, as ribbons assign them; a name whose
/// letters are all taken gets the first free letter of the alphabet, then the first free digit.
/// '\0' only when all 36 are taken.
std::vector<char> keyTipLetters(std::span<const KeyTipName> items);

/// `label` with an "&" before the first `letter` of its text (either case), so a menu shows it as
/// the entry's mnemonic; a label that has its own "&", or lacks the letter, stays as it is.
std::string withMnemonic(std::string_view label, char letter);

}  // namespace kestrum
