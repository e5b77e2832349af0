/*
 * Holds the constants for elements, isotopes and formula abbreviations and answers lookups by
 * symbol or by number. The rows are written as plain arrays, checked by static_asserts, and turned
 * into the exported tables during compilation, so no table is built at run time. Isotope rows
 * carry no element name: linkElements deals them out by position, which ties the order of the two
 * arrays together. A caller goes from a symbol to a 1-based number with LookupElement, and from
 * that number to the row or its isotopes with elementAt and isotopesOf. Abbreviations have a
 * separate lookup that yields the row itself.
 */
#include "calculators/ElementTables.h"

#include <stdexcept>

namespace calculators {
namespace {

// An element as typed in below, without the isotope pointer that MwElement has. Leaving it out
// keeps addresses out of the hand-written rows: linkElements works the pointer out from the counts
// of the rows before.
struct ElementRow {
    // Compared letter for letter by LookupElement, so case matters: "Co" is cobalt, while "CO"
    // matches no row.
    const char* symbol;
    // How many consecutive rows of kIsotopes belong to this element. A wrong number also shifts
    // the elements after it: with 3 for C instead of 2, C would take in the first nitrogen row and
    // N would start at 15.0001089.
    std::int32_t isotopeCount;
    // Typed in separately from the isotope rows and rounded differently in places: He has
    // 4.00260325 here but 4.00260325415 in kIsotopes. To find an element's main isotope, compare
    // abundances rather than testing masses for equality.
    double monoisotopicMass;
    // Not derived from the isotope rows: Tc has a single isotope of 97.907216 but a weight of
    // 98.91. Single precision is coarse at this size, as neighbouring floats near 244 lie about
    // 0.000015 apart, so exact-mass work needs the double above.
    float averageWeight;
};

// Isotope masses are the published atomic mass evaluation values; abundances IUPAC's.
constexpr IsotopeRecord kIsotopes[] = {
    // H
    {1.00782503207, 0.999885f}, {2.014101778, 0.000115f},
    // D
    {2.014101778, 1.0f},
    // He
    {3.0160293097, 0.00000137f}, {4.00260325415, 0.9999987f},
    // Li
    {6.015122795, 0.0759f}, {7.01600455, 0.9241f},
    // Be
    {9.0121821, 1.0f},
    // B
    {10.012937, 0.199f}, {11.0093055, 0.801f},
    // C
    {12.0, 0.9893f}, {13.00335484, 0.0107f},
    // N
    {14.00307401, 0.99636f}, {15.0001089, 0.00364f},
    // O
    {15.99491462, 0.99757f}, {16.9991315, 0.00038f}, {17.9991604, 0.00205f},
    // F
    {18.9984032, 1.0f},
    // Ne
    {19.99244018, 0.9048f}, {20.99384674, 0.0027f}, {21.99138551, 0.0925f},
    // Na
    {22.98976928, 1.0f},
    // Mg
    {23.9850419, 0.7899f}, {24.98583702, 0.1f}, {25.98259304, 0.1101f},
    // Al
    {26.9815386, 1.0f},
    // Si
    {27.97692653, 0.92223f}, {28.97649472, 0.04685f}, {29.97377022, 0.03092f},
    // P
    {30.973762, 1.0f},
    // S
    {31.97207069, 0.9499f}, {32.9714585, 0.0075f}, {33.96786683, 0.0425f}, {35.96708088, 0.0001f},
    // Cl
    {34.96885271, 0.7578f}, {36.9659026, 0.2422f},
    // Ar
    {35.96754628, 0.003365f}, {37.9627322, 0.000632f}, {39.96238312, 0.996003f},
    // K
    {38.9637069, 0.932581f}, {39.96399867, 0.000117f}, {40.96182597, 0.067302f},
    // Ca
    {39.9625912, 0.96941f}, {41.9586183, 0.00647f}, {42.9587668, 0.00135f}, {43.9554811, 0.02086f}, {45.9536928, 0.00004f}, {47.952534, 0.00187f},
    // Sc
    {44.955912, 1.0f},
    // Ti
    {45.9526295, 0.0825f}, {46.9517638, 0.0744f}, {47.9479471, 0.7372f}, {48.9478708, 0.0541f}, {49.9447921, 0.0518f},
    // V
    {49.9471628, 0.0025f}, {50.9439637, 0.9975f},
    // Cr
    {49.9460496, 0.04345f}, {51.9405119, 0.83789f}, {52.9406538, 0.09501f}, {53.9388849, 0.02365f},
    // Mn
    {54.938045, 1.0f},
    // Fe
    {53.9396148, 0.05845f}, {55.9349421, 0.91754f}, {56.9353987, 0.02119f}, {57.9332805, 0.00282f},
    // Co
    {58.933195, 1.0f},
    // Ni
    {57.9353479, 0.680769f}, {59.9307906, 0.262231f}, {60.9310604, 0.011399f}, {61.9283488, 0.036345f}, {63.9279696, 0.009256f},
    // Cu
    {62.9296011, 0.6915f}, {64.9277937, 0.3085f},
    // Zn
    {63.9291466, 0.48268f}, {65.9260368, 0.27975f}, {66.9271309, 0.04102f}, {67.9248476, 0.19024f}, {69.925325, 0.00631f},
    // Ga
    {68.925581, 0.60108f}, {70.924705, 0.39892f},
    // Ge
    {69.9242504, 0.2038f}, {71.9220762, 0.2731f}, {72.9234594, 0.0776f}, {73.9211782, 0.3672f}, {75.9214027, 0.0783f},
    // As
    {74.9215964, 1.0f},
    // Se
    {73.9224766, 0.0089f}, {75.9192141, 0.0937f}, {76.9199146, 0.0763f}, {77.9173095, 0.2377f}, {79.9165218, 0.4961f}, {81.9167, 0.0873f},
    // Br
    {78.9183376, 0.5069f}, {80.916291, 0.4931f},
    // Kr
    {77.920386, 0.00355f}, {79.916378, 0.02286f}, {81.9134846, 0.11593f}, {82.914136, 0.115f}, {83.911507, 0.56987f}, {85.9106103, 0.17279f},
    // Rb
    {84.9117893, 0.7217f}, {86.9091835, 0.2783f},
    // Sr
    {83.913425, 0.0056f}, {85.9092624, 0.0986f}, {86.9088793, 0.07f}, {87.9056143, 0.8258f},
    // Y
    {88.9058479, 1.0f},
    // Zr
    {89.9047037, 0.5145f}, {90.905645, 0.1122f}, {91.9050401, 0.1715f}, {93.9063158, 0.1738f}, {95.908276, 0.028f},
    // Nb
    {92.9063775, 1.0f},
    // Mo
    {91.90681, 0.1477f}, {93.9050876, 0.0923f}, {94.9058415, 0.159f}, {95.9046789, 0.1668f}, {96.906021, 0.0956f}, {97.9054078, 0.2419f}, {99.907477, 0.0967f},
    // Tc
    {97.907216, 1.0f},
    // Ru
    {95.907598, 0.0554f}, {97.905287, 0.0187f}, {98.9059393, 0.1276f}, {99.9042197, 0.126f}, {100.9055822, 0.1706f}, {101.9043495, 0.3155f}, {103.90543, 0.1862f},
    // Rh
    {102.905504, 1.0f},
    // Pd
    {101.905608, 0.0102f}, {103.904035, 0.1114f}, {104.905084, 0.2233f}, {105.903483, 0.2733f}, {107.903894, 0.2646f}, {109.905152, 0.1172f},
    // Ag
    {106.905093, 0.51839f}, {108.904756, 0.48161f},
    // Cd
    {105.906458, 0.0125f}, {107.904183, 0.0089f}, {109.903006, 0.1249f}, {110.904182, 0.128f}, {111.9027572, 0.2413f}, {112.9044009, 0.1222f}, {113.9033581, 0.2873f}, {115.904755, 0.0749f},
    // In
    {112.904061, 0.0429f}, {114.903878, 0.9571f},
    // Sn
    {111.904821, 0.0097f}, {113.902782, 0.0066f}, {114.903346, 0.0034f}, {115.901744, 0.1454f}, {116.902954, 0.0768f}, {117.901606, 0.2422f}, {118.903309, 0.0859f}, {119.9021966, 0.3258f}, {121.9034401, 0.0463f}, {123.9052746, 0.0579f},
    // Sb
    {120.903818, 0.5721f}, {122.9042157, 0.4279f},
    // Te
    {119.90402, 0.0009f}, {121.9030471, 0.0255f}, {122.904273, 0.0089f}, {123.9028195, 0.0474f}, {124.9044247, 0.0707f}, {125.9033055, 0.1884f}, {127.9044614, 0.3174f}, {129.9062228, 0.3408f},
    // I
    {126.904468, 1.0f},
    // Xe
    {123.905893, 0.0009f}, {125.904281, 0.0009f}, {127.9035304, 0.0192f}, {128.9047795, 0.2644f}, {129.9035079, 0.0408f}, {130.9050819, 0.2118f}, {131.9041545, 0.2689f}, {133.9053945, 0.1044f}, {135.90722, 0.0887f},
    // Cs
    {132.9054519, 1.0f},
    // Ba
    {129.90631, 0.00106f}, {131.905056, 0.00101f}, {133.904503, 0.02417f}, {134.905683, 0.06592f}, {135.90457, 0.07854f}, {136.905821, 0.11232f}, {137.905241, 0.71698f},
    // La
    {137.907112, 0.0009f}, {138.9063533, 0.9991f},
    // Ce
    {135.90714, 0.00185f}, {137.905986, 0.00251f}, {139.905434, 0.8845f}, {141.90924, 0.11114f},
    // Pr
    {140.907648, 1.0f},
    // Nd
    {141.907719, 0.272f}, {142.90981, 0.122f}, {143.910083, 0.238f}, {144.912569, 0.083f}, {145.913112, 0.172f}, {147.916889, 0.057f}, {149.920887, 0.056f},
    // Pm
    {144.912744, 1.0f},
    // Sm
    {143.911995, 0.0307f}, {146.914893, 0.1499f}, {147.914818, 0.1124f}, {148.91718, 0.1382f}, {149.917271, 0.0738f}, {151.919728, 0.2675f}, {153.922205, 0.2275f},
    // Eu
    {150.919846, 0.4781f}, {152.921226, 0.5219f},
    // Gd
    {151.919788, 0.002f}, {153.920862, 0.0218f}, {154.922619, 0.148f}, {155.92212, 0.2047f}, {156.923957, 0.1565f}, {157.924101, 0.2484f}, {159.927051, 0.2186f},
    // Tb
    {158.92535, 1.0f},
    // Dy
    {155.924278, 0.0006f}, {157.924405, 0.001f}, {159.925194, 0.0234f}, {160.92693, 0.1891f}, {161.926795, 0.2551f}, {162.928728, 0.249f}, {163.929171, 0.2818f},
    // Ho
    {164.930319, 1.0f},
    // Er
    {161.928775, 0.0014f}, {163.929197, 0.0161f}, {165.93029, 0.3361f}, {166.932045, 0.2293f}, {167.932368, 0.2678f}, {169.93546, 0.1493f},
    // Tm
    {168.934211, 1.0f},
    // Yb
    {167.933894, 0.0013f}, {169.934759, 0.0304f}, {170.936322, 0.1428f}, {171.9363777, 0.2183f}, {172.9382068, 0.1613f}, {173.9388581, 0.3183f}, {175.942568, 0.1276f},
    // Lu
    {174.9407679, 0.9741f}, {175.9426824, 0.0259f},
    // Hf
    {173.94004, 0.0016f}, {175.9414018, 0.0526f}, {176.94322, 0.186f}, {177.9436977, 0.2728f}, {178.9458151, 0.1362f}, {179.9465488, 0.3508f},
    // Ta
    {179.9474648, 0.00012f}, {180.9479958, 0.99988f},
    // W
    {179.946706, 0.0012f}, {181.948206, 0.265f}, {182.9502245, 0.1431f}, {183.9509326, 0.3064f}, {185.954362, 0.2843f},
    // Re
    {184.9529557, 0.374f}, {186.9557508, 0.626f},
    // Os
    {183.952491, 0.0002f}, {185.953838, 0.0159f}, {186.9557479, 0.0196f}, {187.955836, 0.1324f}, {188.9581449, 0.1615f}, {189.958445, 0.2626f}, {191.961479, 0.4078f},
    // Ir
    {190.960591, 0.373f}, {192.962924, 0.627f},
    // Pt
    {189.95993, 0.00014f}, {191.961035, 0.00782f}, {193.962664, 0.32967f}, {194.964774, 0.33832f}, {195.964935, 0.25242f}, {197.967876, 0.07163f},
    // Au
    {196.966569, 1.0f},
    // Hg
    {195.965815, 0.0015f}, {197.966752, 0.0997f}, {198.968262, 0.1687f}, {199.968309, 0.231f}, {200.970285, 0.1318f}, {201.970626, 0.2986f}, {203.973476, 0.0687f},
    // Tl
    {202.972329, 0.29524f}, {204.974412, 0.70476f},
    // Pb
    {203.973029, 0.014f}, {205.974449, 0.241f}, {206.975881, 0.221f}, {207.976636, 0.524f},
    // Bi
    {208.9804, 1.0f},
    // Po
    {208.982416, 1.0f},
    // At
    {209.987131, 1.0f},
    // Rn
    {222.0175705, 1.0f},
    // Fr
    {223.0197307, 1.0f},
    // Ra
    {226.0254026, 1.0f},
    // Ac
    {227.027747, 1.0f},
    // Th
    {232.03806, 1.0f},
    // Pa
    {231.0358789, 1.0f},
    // U
    {234.0409521, 0.000055f}, {235.0439231, 0.0072f}, {238.0507826, 0.992745f},
    // Np
    {237.0481673, 1.0f},
    // Pu
    {244.064198, 1.0f},
};

// Two things depend on the order of these rows. It has to match the order of the groups in
// kIsotopes, because linkElements pairs them by position alone. It also fixes the element numbers:
// D takes number 2, so from He on the number is the atomic number plus one (Cl, atomic number 17,
// is 18). Inserting a row renumbers every element after it.
constexpr ElementRow kElementRows[] = {
    {"H", 2, 1.007825032, 1.00794f},
    {"D", 1, 2.014101778, 2.014f},
    {"He", 2, 4.00260325, 4.002602f},
    {"Li", 2, 7.016004, 6.941f},
    {"Be", 1, 9.0121821, 9.012182f},
    {"B", 2, 11.0093055, 10.811f},
    {"C", 2, 12.0, 12.0107f},
    {"N", 2, 14.00307401, 14.0067f},
    {"O", 3, 15.99491462, 15.9994f},
    {"F", 1, 18.9984032, 18.998404f},
    {"Ne", 3, 19.99244018, 20.1797f},
    {"Na", 1, 22.98976928, 22.989769f},
    {"Mg", 3, 23.9850419, 24.305f},
    {"Al", 1, 26.9815386, 26.981539f},
    {"Si", 3, 27.97692653, 28.0855f},
    {"P", 1, 30.973762, 30.973763f},
    {"S", 4, 31.97207069, 32.065f},
    {"Cl", 2, 34.96885271, 35.453f},
    {"Ar", 3, 39.96238312, 39.948f},
    {"K", 3, 38.9637069, 39.0983f},
    {"Ca", 6, 39.9625912, 40.078f},
    {"Sc", 1, 44.955912, 44.955914f},
    {"Ti", 5, 47.9479471, 47.867f},
    {"V", 2, 50.9439637, 50.9415f},
    {"Cr", 4, 51.9405119, 51.9961f},
    {"Mn", 1, 54.938045, 54.938046f},
    {"Fe", 4, 55.9349421, 55.845f},
    {"Co", 1, 58.933195, 58.933193f},
    {"Ni", 5, 57.9353479, 58.6934f},
    {"Cu", 2, 62.9296011, 63.546f},
    {"Zn", 5, 63.9291466, 65.409f},
    {"Ga", 2, 68.925581, 69.723f},
    {"Ge", 5, 73.9211782, 72.64f},
    {"As", 1, 74.9215964, 74.9216f},
    {"Se", 6, 79.9165218, 78.96f},
    {"Br", 2, 78.9183376, 79.904f},
    {"Kr", 6, 83.911507, 83.798f},
    {"Rb", 2, 84.9117893, 85.4678f},
    {"Sr", 4, 87.9056143, 87.62f},
    {"Y", 1, 88.9058479, 88.90585f},
    {"Zr", 5, 89.9047037, 91.224f},
    {"Nb", 1, 92.9063775, 92.90638f},
    {"Mo", 7, 97.9054078, 95.94f},
    {"Tc", 1, 97.907216, 98.91f},
    {"Ru", 7, 101.9043495, 101.07f},
    {"Rh", 1, 102.905504, 102.9055f},
    {"Pd", 6, 105.903483, 106.42f},
    {"Ag", 2, 106.905093, 107.8682f},
    {"Cd", 8, 113.9033581, 112.411f},
    {"In", 2, 114.903878, 114.818f},
    {"Sn", 10, 119.9021966, 118.71f},
    {"Sb", 2, 120.903818, 121.76f},
    {"Te", 8, 129.9062228, 127.6f},
    {"I", 1, 126.904468, 126.90447f},
    {"Xe", 9, 131.9041545, 131.293f},
    {"Cs", 1, 132.9054519, 132.90546f},
    {"Ba", 7, 137.905241, 137.327f},
    {"La", 2, 138.9063533, 138.90547f},
    {"Ce", 4, 139.905434, 140.116f},
    {"Pr", 1, 140.907648, 140.90765f},
    {"Nd", 7, 141.907719, 144.242f},
    {"Pm", 1, 144.912744, 145.0f},
    {"Sm", 7, 151.919728, 150.36f},
    {"Eu", 2, 152.921226, 151.964f},
    {"Gd", 7, 157.924101, 157.25f},
    {"Tb", 1, 158.92535, 158.92535f},
    {"Dy", 7, 163.929171, 162.5f},
    {"Ho", 1, 164.930319, 164.93031f},
    {"Er", 6, 165.93029, 167.259f},
    {"Tm", 1, 168.934211, 168.9342f},
    {"Yb", 7, 173.9388581, 173.04f},
    {"Lu", 2, 174.9407679, 174.967f},
    {"Hf", 6, 179.9465488, 178.49f},
    {"Ta", 2, 180.9479958, 180.94788f},
    {"W", 5, 183.9509326, 183.84f},
    {"Re", 2, 186.9557508, 186.207f},
    {"Os", 7, 191.961479, 190.23f},
    {"Ir", 2, 192.962924, 192.217f},
    {"Pt", 6, 194.964774, 195.084f},
    {"Au", 1, 196.966569, 196.96657f},
    {"Hg", 7, 201.970626, 200.59f},
    {"Tl", 2, 204.974412, 204.3833f},
    {"Pb", 4, 207.976636, 207.2f},
    {"Bi", 1, 208.9804, 208.9804f},
    {"Po", 1, 208.982416, 208.98242f},
    {"At", 1, 209.987131, 209.98714f},
    {"Rn", 1, 222.0175705, 222.01758f},
    {"Fr", 1, 223.0197307, 223.01973f},
    {"Ra", 1, 226.0254026, 226.0254f},
    {"Ac", 1, 227.027747, 227.02774f},
    {"Th", 1, 232.03806, 232.03806f},
    {"Pa", 1, 231.0358789, 231.03587f},
    {"U", 3, 238.0507826, 238.02892f},
    {"Np", 1, 237.0481673, 237.04817f},
    {"Pu", 1, 244.064198, 244.0642f},
};

// Protecting groups and residues; rows 41-61 are the triradical forms (one hydrogen fewer).
constexpr FormulaAbbreviation kAbbreviations[] = {
    {"Ala", "C3H5NO", "Alainine"},
    {"Abu", "C4H7NO", "2-Aminobutyric\240acid"},
    {"Aib", "C4H7NO", "2-Aminoisobutyric\240acid"},
    {"Asu", "C8H13NO3", "Aminosuberic\240acid"},
    {"Arg", "C6H12N4O", "Arginine"},
    {"Asn", "C4H6N2O2", "Asparagine"},
    {"Asp", "C4H5NO3", "Aspartic\240acid"},
    {"Phepcl", "C9H8ClNO", "4-Chlorophenylalanine"},
    {"Cit", "C6H11N3O2", "Citrulline"},
    {"Cha", "C9H15NO", "Cyclohexylalanine"},
    {"Cys", "C3H5NOS", "Cysteine"},
    {"Glu", "C5H7NO3", "Glutamic\240acid"},
    {"Gln", "C5H8N2O2", "Glutamine"},
    {"Gly", "C2H3NO", "Glycine"},
    {"His", "C6H7N3O", "Histidine"},
    {"Hci", "C7H13N3O2", "Homocitrulline"},
    {"Hser", "C4H7NO2", "Homoserine"},
    {"Hyp", "C5H7NO2", "Hydroxyproline"},
    {"Pro", "C5H7NO", "Proline"},
    {"Valoh", "C5H9NO2", "Hydroxyvaline"},
    {"Ile", "C6H11NO", "Isoleucine"},
    {"Leu", "C6H11NO", "Leucine"},
    {"Lys", "C6H12N2O", "Lysine"},
    {"Met", "C5H9NOS", "Methionine"},
    {"Nle", "C6H11NO", "Norleucine"},
    {"Nva", "C5H9NO", "Norvaline"},
    {"Orn", "C5H10N2O", "Ornithine"},
    {"Pen", "C5H9NOS", "Penicillamine"},
    {"Phe", "C9H9NO", "Phenylalanine"},
    {"Phg", "C8H7NO", "Phenylglycine"},
    {"Pyr", "C5H5NO2", "Pyroglutamic\240acid"},
    {"Glp", "C5H5NO2", "Pyroglutamic\240acid"},
    {"Sar", "C3H5NO", "Sarcosine"},
    {"Ser", "C3H5NO2", "Serine"},
    {"Sta", "C8H15NO2", "Statine"},
    {"Thi", "C7H7NOS", "Thienylalanine"},
    {"Thr", "C4H7NO2", "Threonine"},
    {"Trp", "C11H10N2O", "Tryptophan"},
    {"Tyr", "C9H9NO2", "Tyrosine"},
    {"Val", "C5H9NO", "Valine"},
    {"Asup", "C8H12NO3", "Aminosuberic\240acid\240triradical"},
    {"Argp", "C6H11N4O", "Arginine\240triradical"},
    {"Asnp", "C4H5N2O2", "Asparagine\240triradical"},
    {"Aspp", "C4H4NO3", "Aspartic\240acid\240triradical"},
    {"Citp", "C6H10N3O2", "Citrulline\240triradical"},
    {"Cysp", "C3H4NOS", "Cysteine\240triradical"},
    {"Glup", "C5H6NO3", "Glutamic\240acid\240triradical"},
    {"Glnp", "C5H7N2O2", "Glutamine\240triradical"},
    {"Hisp", "C6H6N3O", "Histidine\240triradical"},
    {"Hcip", "C7H12N3O2", "Homocitrulline\240triradical"},
    {"Hserp", "C4H6NO2", "Homoserine\240triradical"},
    {"Hypp", "C5H6NO2", "Hydroxyproline\240triradical"},
    {"Valohp", "C5H8NO2", "Hydroxyvaline\240triradical"},
    {"Lysp", "C6H11N2O", "Lysine\240triradical"},
    {"Ornp", "C5H9N2O", "Ornithine\240triradical"},
    {"Penp", "C5H8NOS", "Penicillamine\240triradical"},
    {"Serp", "C3H4NO2", "Serine\240triradical"},
    {"Stap", "C8H14NO2", "Statine\240triradical"},
    {"Thrp", "C4H6NO2", "Threonine\240triradical"},
    {"Trpp", "C11H9N2O", "Tryptophan\240triradical"},
    {"Tyrp", "C9H8NO2", "Tyrosine\240triradical"},
    {"Acm", "C3H6NO", "Acetamidomethyl"},
    {"Acet", "C2H3O", "Acetyl"},
    {"Adao", "C10H15O", "Adamantyloxy"},
    {"Bz", "C7H5O", "Benzoyl"},
    {"Bzl", "C7H7", "Benzyl"},
    {"Bzlo", "C7H7O", "Benzyloxy"},
    {"Z", "C8H7O2", "Benzyloxycarbonyl"},
    {"Bom", "C8H9O", "Benzyloxymethyl"},
    {"Brz", "C8H6BrO2", "2-Bromobenzyloxycarbonyl"},
    {"Tbuo", "C4H9O", "tert-Butoxy"},
    {"Boc", "C5H9O2", "tert-Butoxycarbonyl"},
    {"Bum", "C5H11O", "tert-Butoxymethyl"},
    {"Tbu", "C4H9", "tert-Butyl"},
    {"Tbuthio", "C4H9S", "tert-Butylthio"},
    {"Clz", "C8H6ClO2", "2-Chlorobenzyloxycarbonyl"},
    {"Chxo", "C6H11O", "Cyclohexyloxy"},
    {"Mbh", "C15H15O2", "4,4-Dimethoxybenzhydryl"},
    {"Ivdde", "C14H21O2", "Isovaleryl\240dimethyldioxocyclohexylidene"},
    {"Dnp", "C6H3N2O4", "2,4-Dinitrophenyl"},
    {"Fmoc", "C15H11O2", "Fluorenylmethoxycarbonyl"},
    {"For", "CHO", "Formyl"},
    {"Mts", "C9H11O2S", "Mesitylene-2-sulfonyl"},
    {"Meobzl", "C8H9O", "4-Methoxybenzyl"},
    {"Mtr", "C10H13O3S", "Methoxytrimethylphenylsulfonyl"},
    {"Mmt", "C20H17O", "4-Methoxytrityl"},
    {"Mebzl", "C8H9", "4-Methylbenzyl"},
    {"Mtt", "C20H17", "4-Methyltrityl"},
    {"Npys", "C5H3O2N2S", "3-Nitro-2-pyridinesulfenyl"},
    {"Pmc", "C14H19O3S", "Pentamethylchromane-6-sulfonyl"},
    {"Tos", "C7H7O2S", "Tosyl"},
    {"Tfa", "C2F3O", "Trifluoroacetyl"},
    {"Tacm", "C6H12NO", "Trimethylacetamidomethyl"},
    {"Trt", "C19H15", "Trityl"},
    {"Xan", "C13H9O", "Xanthyl"},
    {"Mtc", "S1O3H19C14", "Tetramethylchromane-6-sulfonyl"},
    {"Pbf", "S1O3H17C13", "Pentamethyldihydrobenzofuran-5-sulfonyl"},
    {"Dde", "O2H13C10", "Dimethyldioxocyclohexylidene\240ethyl"},
    {"Tbdms", "C6H15Si", "tert-Butyldimethylsilyl"},
    {"Tips", "C9H21Si", "Triisopropylsilyl"},
    {"Tms", "C3H9Si", "Trimethylsilyl"},
    {"D", "[2H]", "Deuterium"},
    {"Ph", "C6H5", "Phenyl"},
    {"Me", "CH3", "Methyl"},
    {"Et", "C2H5", "Ethyl"},
    {"Bu", "C4H9", "Butyl"},
    {"Odmab", "C20H26NO3", "Dimethyldioxocyclohexylidene\240methylbutylamino\240benzyloxy"},
    {"Cp", "C5H5", "Cyclopentadienyl"},
};

// The arrays take their length from their rows, so these checks are what ties them to the header's
// constants. Adding or removing an isotope means changing kIsotopeCount and the element's
// isotopeCount as well.
static_assert(std::size(kIsotopes) == kIsotopeCount);
// A surplus element row would otherwise go unnoticed by linkElements, which stops after
// kMwElementCount rows and would leave the last one out of the table.
static_assert(std::size(kElementRows) == kMwElementCount);
static_assert(std::size(kAbbreviations) == kAbbreviationCount);

// Adds up the isotope counts of the element rows. It is constexpr so that the static_assert below
// can use the sum.
constexpr int totalIsotopeRows() {
    int n = 0;
    for (const ElementRow& r : kElementRows) n += r.isotopeCount;
    return n;
}
// With this equality the running pointer in linkElements ends exactly behind the last isotope.
// Only the total is compared: adding one to an element's count and taking one from another's gives
// the same sum, so the split between elements has to be checked by eye against the groups in
// kIsotopes.
static_assert(totalIsotopeRows() == kIsotopeCount, "isotope counts must cover the isotope table exactly");

// Copies a plain array into a std::array of the same length. The parameter is a reference to an
// array because that lets the compiler deduce N; passed by value, the array would decay to a
// pointer and its length would be lost.
template <typename T, std::size_t N>
constexpr std::array<T, N> toArray(const T (&rows)[N]) {
    std::array<T, N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = rows[i];
    return a;
}

}  // namespace

// The header's extern declaration gives these tables external linkage. A constexpr variable at
// namespace scope is otherwise local to its source file, so without the include other files would
// not link against them. Being constant-initialised, they are also ready before the dynamic
// initialisers of other files run.
constexpr std::array<IsotopeRecord, kIsotopeCount> IsotopeTable = toArray(kIsotopes);
// Formulas stay as text in whatever element order they were typed: Pmc is C14H19O3S and Mtc is
// S1O3H19C14, the same atoms, so comparing strings does not compare compositions. In the
// descriptions the no-break space is written as octal \240 because an octal escape ends after
// three digits; "\xA0acid" would read the a and c of "acid" as further hex digits.
constexpr std::array<FormulaAbbreviation, kAbbreviationCount> AbbreviationTable = toArray(kAbbreviations);

namespace {
// Each element's isotopes follow the previous element's in one table: link them by a running pointer.
constexpr std::array<MwElement, kMwElementCount> linkElements() {
    std::array<MwElement, kMwElementCount> table{};
    // Points into the exported IsotopeTable rather than kIsotopes, so an element's pointer can be
    // related to that table, for example by subtracting IsotopeTable.data() to get a row index.
    const IsotopeRecord* next = IsotopeTable.data();
    for (int i = 0; i < kMwElementCount; ++i) {
        const ElementRow& r = kElementRows[i];
        // The values are matched to MwElement's fields by position, so a change to the order of
        // its fields has to be repeated here. Copying the symbol's pointer is enough, since string
        // literals live as long as the program.
        table[i] = MwElement{r.symbol, r.isotopeCount, next, r.monoisotopicMass, r.averageWeight};
        // Steps over this element's isotopes to the first one of the next. H, D, He, Li, Be and B
        // take 2 + 1 + 2 + 2 + 1 + 2 = 10 rows, so C starts at IsotopeTable[10], the 12.0 row.
        // After Pu the pointer stands one past the end, which is allowed as long as it is not
        // read.
        next += r.isotopeCount;
    }
    return table;
}
}  // namespace

// Because this is constexpr, linkElements runs in the compiler, and a pointer moved beyond the end
// of IsotopeTable stops the build instead of giving a bad address at run time.
constexpr std::array<MwElement, kMwElementCount> MwElementTable = linkElements();

// Scans the rows in order and turns the array position into an element number by adding one: C, at
// position 6, gives 7. That leaves 0 free to mean "not found", which is also the answer for an
// empty symbol. Check for 0 before passing the result on, because elementAt throws on it.
int LookupElement(std::string_view symbol) {
    for (int i = 0; i < kMwElementCount; ++i)
        if (symbol == MwElementTable[i].Symbol) return i + 1;
    return 0;
}

// Scans in table order, so a second row with the same abbreviation would never be returned. "D" is
// both an abbreviation, for [2H], and an element symbol, so its meaning depends on which lookup a
// caller tries first. The result points into the constant table: it stays valid for the whole run
// and must not be freed.
const FormulaAbbreviation* LookupAbbreviation(std::string_view symbol) {
    // The loop variable has to be a reference: with a copy, the returned address would be that of
    // a local that is gone after the return.
    for (const FormulaAbbreviation& a : AbbreviationTable)
        if (symbol == a.Abbreviation) return &a;
    return nullptr;
}

const MwElement& elementAt(int index) {
    // Rejects the 0 that LookupElement gives for an unknown symbol as well as numbers past the
    // table, before the subtraction below can turn them into a position outside the array.
    if (index < 1 || index > kMwElementCount) throw std::out_of_range("element index out of range");
    // Element numbers start at 1 and array positions at 0, so number 1 reads position 0 (H) and
    // number 95 reads position 94 (Pu).
    return MwElementTable[index - 1];
}

// Gives a view into IsotopeTable without copying, so it stays valid for the whole run. A bad index
// throws from elementAt. Number 1 yields both hydrogen isotopes, with deuterium at its natural
// 0.000115, while number 2 yields deuterium alone with abundance 1.
std::span<const IsotopeRecord> isotopesOf(int index) {
    const MwElement& e = elementAt(index);
    // The cast is required: a braced initialiser does not allow the narrowing conversion from a
    // signed count to the span's unsigned size.
    return {e.Isotopes, static_cast<std::size_t>(e.IsotopeCount)};
}

}  // namespace calculators
