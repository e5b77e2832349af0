#pragma once
// CompanionFile: a further file of a data set (index, data, status file) opened beside the one the
// reader was given, found whatever its letter case, and read through bounded input.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/BinaryInput.h"
#include "platform/FileWatch.h"
#include "platform/MappedFile.h"

class CompanionFile {
public:
    /// Opens `path` (named from the run's path, any letter case); null when no such file can be read, with
    /// the reason in `why` when given (as platform::MappedFile::open gives it). With `watch` given, it
    /// follows the file opened.
    static std::unique_ptr<CompanionFile> open(std::string_view path, std::string* why = nullptr,
                                               platform::FileWatch* watch = nullptr);

    platform::BinaryInput& in() { return *m_input; }
    std::uint64_t size() const { return m_input->size(); }
    /// The path the file was found under.
    const std::string& path() const { return m_path; }
    /// Its name without the folder, for messages ("_FUNC001.DAT").
    std::string name() const;

private:
    CompanionFile() = default;
    std::string m_path;
    std::unique_ptr<platform::MappedFile> m_mapped;   // kept alive while m_input reads it
    std::unique_ptr<platform::BinaryInput> m_input;
};

/// Finds `path`, named from the run's path, whatever its letter case (a '\' in it is a name's, as in
/// the run's name); the path itself when nothing matches.
std::string FindCompanionPath(std::string_view path);

/// The companion of a ".hdr" header with extension `lowerExt` ("ptr"), in upper case unless the
/// header's own extension is ".hdr" in lower case (Lab-Base and OPUS data sets name theirs so).
std::string HeaderCompanionName(const std::string& headerPath, const std::string& lowerExt);

/// Opens `path` (named from the run's path, any letter case) for reading straight from the file, unmapped;
/// null when no such file can be read, with the reason in `why` when given (as
/// platform::whyNotRegularFile gives it).
std::unique_ptr<platform::BinaryInput> OpenCompanionInput(std::string_view path, std::string* why = nullptr);
