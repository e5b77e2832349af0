#pragma once
// Our stand-in for the result base class of the instrument maker's result file: every result it
// stores (spectra, ion chromatograms, peak lists) derives from it.
#include "outside/ledgra/ResultFile.h"

namespace platform {
class Archive;
}

class LEDGRA_API BaseResult {
public:
    virtual ~BaseResult();
    /// Writes the result into a storing archive or replaces it from a loading one. Readers throw
    /// ResultFile::ERR_CODE by value for a record they cannot take.
    virtual void Serialize(platform::Archive& archive) = 0;
    virtual ResultFile::RESULT_TYPE QResultType() const = 0;

protected:
    BaseResult() = default;
    BaseResult(const BaseResult&) = default;
    BaseResult& operator=(const BaseResult&) = default;
};
