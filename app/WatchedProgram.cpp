#include "app/WatchedProgram.h"

#include "app/Gtk.h"

#include <wx/log.h>
#include <wx/process.h>
#include <wx/utils.h>

#include <utility>

namespace kestrum {

namespace {

int g_underWay = 0;

// One program started: the toolkit tells it of the program's end, on the main loop, and it deletes
// itself then.
class Watched : public wxProcess {
public:
    explicit Watched(std::function<void(int)> ended) : m_ended(std::move(ended)) { ++g_underWay; }
    void OnTerminate(int, int status) override {
        // The toolkit tells of the end in its idle work: what the end opens is opened after it.
        gtk::runSoon([ended = std::move(m_ended), status] {
            --g_underWay;
            if (ended) ended(status);
        });
        delete this;
    }

private:
    std::function<void(int)> m_ended;
};

}  // namespace

bool launchWatched(const std::vector<std::string>& argv, std::function<void(int status)> ended) {
    if (argv.empty()) return false;
    std::vector<const char*> words;
    for (const std::string& w : argv) words.push_back(w.c_str());
    words.push_back(nullptr);
    auto* watched = new Watched(std::move(ended));
    wxLogNull quiet;  // a failure to start is answered by the caller, not in the toolkit's own box
    if (wxExecute(words.data(), wxEXEC_ASYNC, watched) <= 0) {
        // The toolkit tells the process of no end when it never started.
        --g_underWay;
        delete watched;
        return false;
    }
    return true;
}

int launchesUnderWay() { return g_underWay; }

}  // namespace kestrum
