/*
 * Keeps one process-wide engine in a function-local static and passes the three free calls on to
 * it. The first use of the slot creates the MspFolderEngine, even if that use only replaces it.
 * Installing null stores an UnavailableNistEngine, so later calls can dereference the slot. No
 * lock is taken here, so engines must not be swapped during another thread's call.
 */
#include "nistsearch/NistSearch.h"

#include "platform/Profile.h"
#include "platform/Text.h"
#include "nistsearch/MspFolderEngine.h"

namespace {
std::unique_ptr<NistEngine>& slot() {
    // Our own engine unless the program installs another.
    static std::unique_ptr<NistEngine> engine = std::make_unique<MspFolderEngine>();
    return engine;
}
}  // namespace

void UnavailableNistEngine::run(NistOp, NistSearchRequest& request) {
    // Nothing is filled: whoever reads an output must look at the code first.
    request.resultCode = kUnavailable;
    if (request.hitList) request.hitList->count = 0;
}

char UnavailableNistEngine::libraryType(char*, int) { return 0; }
int UnavailableNistEngine::entryCount(const char*) { return 0; }

void NistRun(NistOp op, NistSearchRequest& request) { slot()->run(op, request); }
char NistLibraryType(char* path, int size) { return slot()->libraryType(path, size); }
int NistEntryCount(const char* folder) { return slot()->entryCount(folder); }

std::unique_ptr<NistEngine> SetNistEngine(std::unique_ptr<NistEngine> engine) {
    // Moved out before the slot is refilled: the caller owns the old engine, and ignoring the
    // result destroys it.
    auto old = std::move(slot());
    slot() = engine ? std::move(engine) : std::make_unique<UnavailableNistEngine>();
    return old;
}

NistEngine& CurrentNistEngine() { return *slot(); }

void UseConfiguredNistEngine() {
    const bool none = platform::iequals(platform::trim(platform::profile().getString("SearchDlg", "NistEngine", "")), "none");
    SetNistEngine(none ? std::unique_ptr<NistEngine>() : std::make_unique<MspFolderEngine>());
}
