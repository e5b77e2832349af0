#pragma once
// Writes "elements.txt", the element table the element picker lists, from the program's own
// element and isotope tables, so the picker and the calculators agree to the last digit.
#include <string>
#include <string_view>

namespace elementsfile {

/// The valence used for rings plus double bonds: 1 for H, the halogens and the alkali metals, 2 for
/// O, S, Se, Te and the alkaline earths, 3 for N, P, B, As, Sb, 4 for C, Si, Ge, Sn, the other metals
/// their commonest oxidation state, 0 for the noble gases; -1 for a symbol it does not know.
int elementValence(std::string_view symbol);

/// The whole file: the comment block, then one line per isotope of every element but D.
/// Throws std::logic_error when an element has no valence.
std::string elementsFileText();

/// Writes elementsFileText() to `path`, replacing an old file only once the new one is whole; false
/// with the file and the reason in `error` when it cannot. A path that is there but no regular file
/// (a FIFO, a device, a link loop) is refused before it is opened.
bool writeElementsFile(const std::string& path, std::string& error);

}  // namespace elementsfile
