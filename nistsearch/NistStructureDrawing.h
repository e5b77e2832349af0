#pragma once
// A molecule turned into the line drawing the structure windows draw: bond lines between points,
// atom labels and ring circles, in drawing units (a bond about kNistBondUnits long, y downwards,
// the drawing's top-left corner a few units inside the origin).
#include <string>

#include "nistsearch/NistSearch.h"
#include "nistsearch/NistText.h"

/// The length of a typical bond in drawing units (pixels at the windows' first zoom).
inline constexpr int kNistBondUnits = 20;

/// Draws `m` into `structure` (cleared first). Hydrogen atoms bonded to one other atom fold into
/// that atom's label ("OH", "NH2"); carbon atoms are unlabelled; aromatic bonds are single lines
/// with a circle in each aromatic ring. False, with `structure` left without points and the reason
/// in `why`, when the molecule has no drawing: no bond, no coordinates in the plane, or more bonds,
/// labels or circles than the drawing's tables hold.
bool drawNistStructure(const NistMolecule& m, NistStructure& structure, std::string* why = nullptr);
