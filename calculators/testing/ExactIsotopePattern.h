#pragma once
// An independent reference for isotope patterns, shared by the tests and the benchmark: the exact
// distribution by number of extra neutrons, atom by atom in long double, giving for every nominal
// peak its total probability and probability-weighted mean mass.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calculators/ElementTables.h"
#include "calculators/MolecularWeightCalculator.h"

namespace calculators_testing {

using calculators::ElementCount;
using calculators::IsotopeRecord;
using calculators::isotopesOf;

struct ReferencePeak {
    double mass;
    double fraction;  // of the largest
};

inline std::vector<ReferencePeak> exactPattern(const std::vector<ElementCount>& pairs) {
    std::vector<long double> prob{1.0L}, moment{0.0L};
    for (const ElementCount& pc : pairs) {
        const auto isotopes = isotopesOf(pc.Element);
        for (int atom = 0; atom < pc.Count; ++atom) {
            std::vector<long double> p2, m2;
            for (std::size_t k = 0; k < prob.size(); ++k) {
                for (const IsotopeRecord& iso : isotopes) {
                    const auto shift = static_cast<std::size_t>(std::lround(iso.ExactMass - isotopes[0].ExactMass));
                    if (p2.size() <= k + shift) {
                        p2.resize(k + shift + 1, 0.0L);
                        m2.resize(k + shift + 1, 0.0L);
                    }
                    const long double a = iso.Abundance;
                    p2[k + shift] += prob[k] * a;
                    m2[k + shift] += (moment[k] + prob[k] * iso.ExactMass) * a;
                }
            }
            prob.swap(p2);
            moment.swap(m2);
        }
    }
    const long double largest = *std::max_element(prob.begin(), prob.end());
    std::vector<ReferencePeak> out;
    for (std::size_t k = 0; k < prob.size(); ++k)
        if (prob[k] > 0) out.push_back({static_cast<double>(moment[k] / prob[k]), static_cast<double>(prob[k] / largest)});
    return out;
}

}  // namespace calculators_testing
