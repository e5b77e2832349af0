#pragma once
// Tests only: plays the outside result file. It makes an empty result of a given type and stores
// and loads results as the file does: the result type as a 32-bit word, then the result's own
// Serialize.
#include "platform/Archive.h"
#include "outside/ledgra/BaseResult.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kestrum_test {

class ResultFactory {
public:
    using Maker = std::function<std::unique_ptr<BaseResult>()>;

    /// `make` gives an empty result of `type` (the last registration of a type wins).
    void Register(ResultFile::RESULT_TYPE type, Maker make);
    /// An empty result of `type`; ResultFile::ERR_WRONG_RESULT_TYPE by value for a type not registered.
    std::unique_ptr<BaseResult> Create(ResultFile::RESULT_TYPE type) const;

    /// The type word, then `result` serialised into a storing archive.
    static void Store(platform::Archive& archive, BaseResult& result);
    static std::vector<std::uint8_t> Store(BaseResult& result);
    /// Reads a type word, makes an empty result of it and lets it load itself; the result's own
    /// errors (ResultFile::ERR_CODE, the archive's exceptions) pass through.
    std::unique_ptr<BaseResult> Load(platform::Archive& archive) const;
    std::unique_ptr<BaseResult> Load(std::vector<std::uint8_t> bytes) const;

private:
    std::map<std::int32_t, Maker> m_makers;
};

}  // namespace kestrum_test
