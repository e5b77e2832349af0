/*
 * Puts a 32-bit type word in front of each result, so that loading can pick a maker from the map
 * before the result reads its own data. The byte-vector overloads wrap the archive ones.
 */
#include "outside/ledgra/testing/ResultFactory.h"

namespace kestrum_test {

void ResultFactory::Register(ResultFile::RESULT_TYPE type, Maker make) { m_makers[type] = std::move(make); }

std::unique_ptr<BaseResult> ResultFactory::Create(ResultFile::RESULT_TYPE type) const {
    const auto found = m_makers.find(type);
    // In Load this leaves the archive just past the type word, with none of the result's data
    // read.
    if (found == m_makers.end()) throw ResultFile::ERR_WRONG_RESULT_TYPE;
    return found->second();
}

void ResultFactory::Store(platform::Archive& archive, BaseResult& result) {
    archive << static_cast<std::int32_t>(result.QResultType());
    result.Serialize(archive);
}

std::vector<std::uint8_t> ResultFactory::Store(BaseResult& result) {
    auto archive = platform::Archive::Storing();
    Store(archive, result);
    return archive.Bytes();
}

std::unique_ptr<BaseResult> ResultFactory::Load(platform::Archive& archive) const {
    std::int32_t type = 0;
    archive >> type;
    auto result = Create(static_cast<ResultFile::RESULT_TYPE>(type));
    // If this throws, the unique_ptr frees the partly loaded result.
    result->Serialize(archive);
    return result;
}

std::unique_ptr<BaseResult> ResultFactory::Load(std::vector<std::uint8_t> bytes) const {
    auto archive = platform::Archive::Loading(std::move(bytes));
    return Load(archive);
}

}  // namespace kestrum_test
