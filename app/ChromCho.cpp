#include "app/ChromCho.h"

#include "app/DataSetProbe.h"
#include "app/DialogPlacement.h"
#include "app/FieldSize.h"
#include "app/WxText.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "readers/CannotOpen.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

using kestrum::fromUtf8;

namespace {
// The width of the folder and name fields in dialog units, before they stretch with the dialog.
constexpr int kFieldUnits = 100;
}  // namespace

CHROMCHO::CHROMCHO(wxWindow* parent, const std::string& initialDir)
    : wxDialog(parent, wxID_ANY, "Open Chromatogram", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* lookRow = new wxBoxSizer(wxHORIZONTAL);
    lookRow->Add(new wxStaticText(this, wxID_ANY, "Look in:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_lookIn = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    kestrum::sizeForText(*m_lookIn, kFieldUnits);
    lookRow->Add(m_lookIn, 1, wxALIGN_CENTER_VERTICAL);
    auto* up = new wxBitmapButton(this, wxID_UP, wxArtProvider::GetBitmap(wxART_GO_UP, wxART_BUTTON));
    up->SetToolTip("Up one level");
    lookRow->Add(up, 0, wxLEFT, 4);
    top->Add(lookRow, 0, wxEXPAND | wxALL, 8);

    // The lists' heights in dialog units: the files' list takes what room the dialog has.
    m_list = new wxListCtrl(this, 1121, wxDefaultPosition, wxSize(-1, kestrum::dialogUnitsHigh(*this, 40)),
                            wxLC_LIST | wxLC_SINGLE_SEL);
    auto* images = new wxImageList(16, 16);
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));
    m_list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "File name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_name = new wxTextCtrl(this, 1148, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    kestrum::sizeForText(*m_name, kFieldUnits);
    grid->Add(m_name, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Files of type:"), 0, wxALIGN_CENTER_VERTICAL);
    m_filter = new wxChoice(this, wxID_ANY);
    for (const auto& f : kestrum::chromatogramFilters()) m_filter->Append(fromUtf8(f.label));
    m_filter->SetSelection(0);
    grid->Add(m_filter, 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);

    top->Add(new wxStaticText(this, wxID_ANY, "Chromatogram Header Details"), 0, wxLEFT | wxRIGHT, 8);
    m_preview = new wxListBox(this, 1158, wxDefaultPosition, wxSize(-1, kestrum::dialogUnitsHigh(*this, 60)), 0, nullptr,
                              wxLB_SINGLE | wxLB_ALWAYS_SB);
    top->Add(m_preview, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, "&Open");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    SetClientSize(kestrum::clientSizeOnScreen(ConvertDialogToPixels(wxSize(360, 300)), parent));
    Layout();  // the preview box's width is known before the dialog is first shown
    ok->SetDefault();

    m_model.clearPreview = [this] { m_preview->Clear(); };
    m_model.previewFile = [this](const std::string& path) {
        // Highlighting a file asks nothing of the user: why it cannot be read is said in the
        // preview box, not in a message box.
        std::vector<std::string> messages;
        const auto info = kestrum::identifyFile(path, &messages);
        // What the file's reader said (why it cannot be read, or what of it will not be shown)
        // comes first, wrapped to the box: a list box line shows no more than the box is wide.
        constexpr int kRowPadding = 16;
        const int width = std::max(80, m_preview->GetClientSize().x - kRowPadding);
        const auto measure = [this](const std::string& s) { return m_preview->GetTextExtent(fromUtf8(s)).x; };
        for (const auto& message : messages)
            for (const auto& line : kestrum::wrapMessage(message, width, measure)) m_preview->Append(fromUtf8(line));
        if (!info) return 0;
        for (const auto& line : info->header) m_preview->Append(fromUtf8(line));
        return info->scans;
    };
    m_model.setFileNameBox = [this](const std::string& name) { showName(name); };
    m_model.acceptPath = [this](const std::string& path) { accept(path); };

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CHROMCHO::onSelected, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CHROMCHO::onActivated, this);
    m_filter->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { fill(); });
    m_lookIn->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { SetFolder(typedPath(m_lookIn->GetValue().utf8_string())); });
    // (The folder box shows names as displayName does: SetFolder finds their bytes.)
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOK(); });
    up->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::string parent = platform::parentPath(m_folder);
        SetFolder(parent.empty() ? "/" : parent);
    });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });

    std::string start = initialDir;
    if (start.empty()) start = platform::profile().getString("Chromatogram", "LastDir", "");
    std::error_code ec;
    if (start.empty() || !platform::isDirectory(start)) start = fs::current_path(ec).string();
    SetFolder(start);
}

void CHROMCHO::SetFolder(const std::string& folder) {
    std::error_code ec;
    // The folder's own bytes, or those of the folder whose shown name was typed or copied.
    const auto resolved = platform::findShownPath(folder);
    if (!resolved || !platform::isDirectory(*resolved)) return;
    m_folder = fs::absolute(fs::path(*resolved), ec).lexically_normal().string();
    if (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
    m_lookIn->ChangeValue(kestrum::shownName(m_folder));
    fill();
    m_model.folderChanged(m_folder);
}

void CHROMCHO::fill() {
    m_entries.clear();
    const int sel = m_filter->GetSelection();
    const auto& filters = kestrum::chromatogramFilters();
    const std::string patterns = filters[static_cast<std::size_t>(sel < 0 ? 0 : sel)].patterns;
    std::error_code ec;
    std::vector<std::pair<std::string, bool>> folders, files;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec)) folders.emplace_back(name, true);
        else if (kestrum::matchesFilter(name, patterns)) files.emplace_back(name, false);
    }
    auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    m_entries = folders;
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_list->InsertItem(static_cast<long>(i), kestrum::shownName(m_entries[i].first), m_entries[i].second ? 0 : 1);
}

void CHROMCHO::onSelected(wxListEvent& e) {
    const long i = e.GetIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= m_entries.size()) return;
    const auto& [name, isFolder] = m_entries[static_cast<std::size_t>(i)];
    if (!isFolder) showName(name);
    m_model.selectionChanged(m_folder, name);
}

void CHROMCHO::onActivated(wxListEvent& e) {
    const long i = e.GetIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= m_entries.size()) return;
    ActivateName(m_entries[static_cast<std::size_t>(i)].first);
}

bool CHROMCHO::SelectName(const std::string& name) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first != name) continue;
        // Setting the state sends the selection event, as a click does.
        m_list->SetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        return true;
    }
    return false;
}

bool CHROMCHO::ActivateName(const std::string& name) {
    for (const auto& [entry, isFolder] : m_entries) {
        if (entry != name) continue;
        const std::string full = platform::joinPath(m_folder, entry);
        if (isFolder) SetFolder(full);
        else acceptOpenable(full);
        return true;
    }
    return false;
}

void CHROMCHO::SelectFilter(int index) {
    m_filter->SetSelection(index);
    fill();
}

void CHROMCHO::showName(const std::string& name) {
    m_boxName = name;
    m_name->ChangeValue(kestrum::shownName(name));
}

void CHROMCHO::OnOK() {
    const std::string typed = m_name->GetValue().utf8_string();
    if (typed.empty()) {
        // A data-set folder shown with nothing named did not open by itself: Open tries its data
        // file, so that what stops it is said.
        if (const std::string file = kestrum::dataSetFileToTry(m_folder); !file.empty()) acceptOpenable(file);
        return;
    }
    std::string path;
    if (!m_boxName.empty() && m_name->GetValue() == kestrum::shownName(m_boxName)) {
        // The name a click put there opens by its own bytes, as a double click opens it.
        path = platform::joinPath(m_folder, m_boxName);
    } else {
        // Typed or pasted text: names that are not UTF-8 are found by the text shown for them.
        path = typedPath(typed);
        if (const auto found = platform::findShownPath(path)) path = *found;
    }
    // A data-set folder named in the box opens its data file; any other folder is entered.
    if (platform::isDirectory(path)) {
        std::string main;
        if (platform::hasExtension(path, "d") || platform::hasExtension(path, "raw")) main = kestrum::dataSetFile(path);
        if (main.empty()) {
            SetFolder(path);
            m_name->ChangeValue("");
            return;
        }
        path = main;
    }
    acceptOpenable(path);
}

std::string CHROMCHO::typedPath(const std::string& typed) const {
    return typed.empty() || typed.front() == '/' ? typed : platform::joinPath(m_folder, typed);
}

void CHROMCHO::acceptOpenable(const std::string& path) {
    if (!platform::isRegularFile(path)) {
        // Nothing to open under that name (missing, a FIFO, a device): say why, as the opener would,
        // and stay open for another choice.
        const std::string why = CannotOpenMessage(path);
        platform::ui().messageBox(why.empty() ? "Cannot open " + path : why, "Open", platform::MsgIcon::Error);
        return;
    }
    accept(path);
}

void CHROMCHO::accept(const std::string& path) {
    m_name->ChangeValue(kestrum::shownName(path));
    // The scan count the opener reads must be that of the file chosen, not of an older preview.
    if (m_model.previewedPath() != path) m_model.selectionChanged(platform::parentPath(path), platform::lastComponent(path));
    m_chosen = path;
    m_model.fileNameOk(m_folder, path);
    if (IsModal()) EndModal(wxID_OK);
    else SetReturnCode(wxID_OK);
}

std::vector<std::string> CHROMCHO::previewLines() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < m_preview->GetCount(); ++i) out.push_back(m_preview->GetString(i).utf8_string());
    return out;
}

std::vector<std::string> CHROMCHO::listedNames() const {
    std::vector<std::string> out;
    for (const auto& e : m_entries) out.push_back(e.first);
    return out;
}

std::string CHROMCHO::fileNameBox() const { return m_name->GetValue().utf8_string(); }

std::string CHROMCHO::lookInBox() const { return m_lookIn->GetValue().utf8_string(); }

void CHROMCHO::SetFileNameText(const std::string& text) { m_name->SetValue(fromUtf8(text)); }
