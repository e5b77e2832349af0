#pragma once
// Copies a container file that another process is still writing to a local destination while it
// grows. Each copy step takes the new bytes and parses them object by object, so the destination
// always has a known consistent prefix (the header and every complete object); SaveSnapshot writes
// that prefix to a file at any moment, from any thread.
#include <memory>
#include <string>

#include "tracfold/Export.h"

class TRACFOLD_API DataFileDownload {
public:
    /// Background: a worker runs a copy step every 100 ms until the file is complete, fails or
    /// Close. Manual: nothing runs by itself; the owner calls CopyStep.
    enum class Start { Background, Manual };

    DataFileDownload();
    virtual ~DataFileDownload();
    DataFileDownload(const DataFileDownload&) = delete;
    DataFileDownload& operator=(const DataFileDownload&) = delete;

    /// Closes any run, opens the source and empties (or creates) the destination; throws
    /// std::runtime_error naming both paths when either cannot be opened.
    void Open(const std::wstring& source, const std::wstring& destination, Start start = Start::Background);
    /// Stops the worker (it ends within one step), then closes both files. Safe when idle.
    void Close();
    /// Writes the destination's consistent prefix to `path`; throws std::runtime_error.
    void SaveSnapshot(const std::wstring& path);

    /// One copy step now; true once the whole file (footer and trailing size) is there.
    /// Throws "File not opened" when idle.
    bool CopyStep();
    /// The footer and trailing size have been copied.
    bool IsComplete() const;
    /// The copy stopped on an error it cannot get past (for example a header version other than 5).
    bool HasFailed() const;
    /// The last error of the copy ("" when none); kept after Close until the next Open.
    std::wstring QLastError() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
