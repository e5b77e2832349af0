#pragma once
// IdentifyMassSpecFile: recognises a data file's format from its first two bytes and its name,
// creates and opens the matching reader. resolveDataSet turns a data-set folder (".d", ".raw") into
// its data file; every open path resolves with it once and then identifies once.
//
// Plugging in a reader: its source pair defines CreateReader_<CLASS> (KESTRUM_READER_CREATOR in
// MS_FILE.h); then, in IdentifyMassSpecFile.cpp's detection table, the format's row changes from
// NO_READER to READER(<CLASS>). That one line is all the factory needs.
#include <memory>
#include <string>
#include <string_view>

#include "readers/MS_FILE.h"

/// Creates a reader for `path`; null means the creator refused and has already said why.
using ReaderCreator = std::unique_ptr<MS_FILE> (*)(const std::string& path);

class IdentifyMassSpecFile {
public:
    /// Reads "Chromat Globals"/"Warnings" (default 0) from the profile.
    IdentifyMassSpecFile();
    virtual ~IdentifyMassSpecFile();

    /// 0: a reader was created, opened and checked and stands in MassSpecFile; 1: no reader.
    /// A file that cannot be opened (or is a folder) gives 1 without a message. An earlier
    /// reader still in MassSpecFile is deleted first. Opened or refused, TheSpectrumMassRange
    /// stays as it was (the range of the spectrum shown): only a scan read sets it.
    int Identify(std::string_view path);
    /// resolveDataSet, then Identify: the resolved file, or "" when it does not identify. The reader
    /// of the returned path stays in MassSpecFile.
    std::string IdentifyDataSet(std::string_view path);

    /// Another reader of the last identified file, made by the creator Identify chose and without
    /// detecting again (a multi-function file wants one reader a function); null when none was
    /// chosen or the creator refused. TheSpectrumMassRange stays as it was.
    std::unique_ptr<MS_FILE> OpenAnother() const;
    /// How many times Identify has detected a format in this process (tests count the opens).
    static long long IdentifyCalls();

    /// The reader of the last successful Identify; the caller takes it over (std::move).
    std::unique_ptr<MS_FILE> MassSpecFile;
    /// "Warnings" setting: non-zero silences "Unknown file format : ".
    int Warnings = 0;
    /// Class name of the detection row the last Identify chose ("" when none did).
    std::string ChosenReader;
    /// Why the last Identify refused a file it read without a message (a first word that only
    /// certain names make readable); "" when it said why, succeeded or could not open the path.
    std::string Unexplained;
    /// What the place that asked to open `path` says after the last Identify refused it without a
    /// word: why the path cannot be read (CannotOpenMessage), else Unexplained; "" when the factory
    /// or the reader said why.
    std::string Unsaid(std::string_view path) const;

private:
    ReaderCreator m_create = nullptr;
    std::string m_createdFrom;   // the file the chosen creator opened
};

/// The file a data set is read from: a ".d" folder's "DATA.MS", else its "MSD1.MS"; a ".raw" folder's
/// "_HEADER.TXT" (any letter case; one that isLikelyDataFile accepts first, else the first that is
/// there). Another file of a ".raw" folder's run ("_FUNC001.DAT"; see runFolderOfCompanion) resolves as
/// its folder does. Any other path, or a data-set folder without such a file, comes back as it is
/// ('\' separators made ours).
std::string resolveDataSet(std::string_view path);

/// Whether the file's first two bytes (big-endian) begin a format of the factory's table. A folder,
/// a missing file or one shorter than two bytes is none.
bool isLikelyDataFile(std::string_view path);

/// Installs the creator of ZM_TOF readers (the TOF data-file client does this at start-up) and
/// returns the previous one. Until one is installed, TOF files are refused with a message.
ReaderCreator SetTofReaderCreator(ReaderCreator creator);
