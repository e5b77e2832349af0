#pragma once
// The application object: start-up, the document templates, the recent-file list and the open
// paths that route a data file to the chromatogram or the spectrum window by its scan count.
#include "app/DocTemplates.h"
#include "app/MainFrame.h"

#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

class wxPrintData;

namespace kestrum {
class DocumentWindow;
}

class CKestrumVS2011App : public FrameApplication {
public:
    static constexpr const char* kAppId = "KestrumVS2011.AppID.NoVersion";
    static constexpr const char* kRegistryKey = "Kestrum_VS2011";

    CKestrumVS2011App();
    ~CKestrumVS2011App() override;
    CKestrumVS2011App(const CKestrumVS2011App&) = delete;
    CKestrumVS2011App& operator=(const CKestrumVS2011App&) = delete;

    /// Start-up with the command-line arguments (without the program name). False ends the program.
    bool InitInstance(const std::vector<std::string>& args);
    /// Shut-down: remembers the recent files (merged with the list as the settings hold it then),
    /// then makes the settings' last write of the changes still owed; what it could not save is
    /// said in a "Settings" box before the program ends, and on stderr (only there when the
    /// session ends it).
    int ExitInstance();

    /// Opens a named, dropped, chosen or recent data file in the window its scan count asks for.
    /// Null when it cannot be opened (the readers have said why).
    kestrum::DocumentWindow* OpenDocumentFile(const std::string& path);
    /// The open command: the open-chromatogram dialog, then OpenDocumentFile with its choice.
    void OnFileOpenChromat();
    void OnAppAbout();
    void OnFilePrintSetup();
    /// Lists `path` first among the recent files and writes the list, merged with the one the
    /// settings hold then (other programs' opens after this one's).
    void AddToRecentFileList(const std::string& path);
    /// The recent files, the newest first, as this program last wrote or read them.
    std::vector<std::string> recentFiles() const override;
    void openRecent(int index) override;

    /// Opens `path` as a document and shows it through the template named `docName` (empty: the one
    /// its scan count asks for), then tiles the windows one above the other.
    kestrum::DocumentWindow* openWithTemplate(std::string_view docName, const std::string& path);

    CMainFrame* mainFrame() const { return m_pMainFrame; }
    kestrum::DocTemplateRegistry& templates() { return m_templates; }
    wxPrintData& printData() override { return *m_printData; }

    // FrameApplication
    int visualStyle() const override { return m_nAppLook; }
    void setVisualStyle(int id) override { m_nAppLook = id; }
    void openDataFile(const std::string& path) override { OpenDocumentFile(path); }
    const kestrum::DocTemplateRegistry& documentTemplates() const override { return m_templates; }
    void sessionEnds() override { m_sessionEnds = true; }

    /// The visual style number ("ApplicationLook").
    int m_nAppLook = 210;

private:
    void loadRecentFiles();
    void saveRecentFiles();
    // Null once the window is destroyed (closed by the session's end, say).
    wxWeakRef<CMainFrame> m_pMainFrame;
    kestrum::DocTemplateRegistry m_templates;
    // The program keeps its recent files in its own settings only: the toolkit's file history also
    // feeds the desktop's shared recent-files list, which it rewrites and syncs to disk at start and
    // at exit (on a busy disk that held Exit for seconds).
    std::vector<std::string> m_recent;
    // What this program opened, the newest first: listed above other programs' opens at each write.
    std::vector<std::string> m_opened;
    std::unique_ptr<wxPrintData> m_printData;
    // Says at the start which saves cut short were finished, once the main window is on the screen.
    std::unique_ptr<wxTimer> m_sayFinished;
    bool m_sessionEnds = false;   // the session ends the program: no box at its end
};

/// The one application object of the process (the newest one constructed).
CKestrumVS2011App& TheApp();
