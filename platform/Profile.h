#pragma once
// The application's settings ("registry profile"): sections of keys holding text.
// Every reader of a key passes its own default at the call, because different places
// read the same key with different defaults.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/FileStamp.h"

namespace platform {

/// Section and key names match whatever the case of their letters, as the Windows profile
/// functions and registry match them (A to Z; other bytes as they are).
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
/// A key by its section and its name.
using KeyName = std::pair<std::string, std::string>;
struct KeyNameLess {
    bool operator()(const KeyName& a, const KeyName& b) const;
};

/// The keys of one section and their values.
using SectionKeys = std::map<std::string, std::string, NameLess>;

class Profile {
public:
    virtual ~Profile() = default;
    /// The stored text, or nullopt when the key is absent (an empty value is not absent).
    virtual std::optional<std::string> read(std::string_view section, std::string_view key) const = 0;
    virtual void write(std::string_view section, std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view section, std::string_view key) = 0;
    /// Changes the keys of `section` as `change` makes them from the section as it stands then, in
    /// one step: a list kept in several keys (the recent files) merges with what other programs
    /// wrote, none writing between this read and this write.
    virtual void updateSection(std::string_view section, const std::function<void(SectionKeys&)>& change) = 0;

    /// The framework's GetProfileInt: absent gives `def`, else the leading number of the text.
    int getInt(std::string_view section, std::string_view key, int def) const;
    /// The framework's GetProfileString: absent gives `def`.
    std::string getString(std::string_view section, std::string_view key, std::string_view def) const;
    void writeInt(std::string_view section, std::string_view key, int value);
    void writeString(std::string_view section, std::string_view key, std::string_view value) {
        write(section, key, value);
    }
    /// A write the program makes of its own accord, not at the user's word (the folder it started
    /// in, the window's place at its close): kept as write keeps it, but no change of the user's
    /// that the end's message would list as not saved.
    virtual void writeOwn(std::string_view section, std::string_view key, std::string_view value) {
        write(section, key, value);
    }

    /// The program ends: the writes that come now (the window's place, the recent files) say
    /// nothing of their own when they fail, for saveAtEnd, which follows them, says what is left.
    virtual void programEnds() {}
    /// The program's last write, at its end: the changes still owed are written. What could still
    /// not be written is the message for the program to say before it ends; empty when all is
    /// saved (settings held in memory only owe nothing).
    virtual std::string saveAtEnd() { return {}; }

protected:
    /// The program read `key` absent and took `def` for it (getInt, getString).
    virtual void readAsDefault(std::string_view /*section*/, std::string_view /*key*/, std::string_view /*def*/) const {}
};

using ProfileData = std::map<std::string, SectionKeys, NameLess>;

/// Settings held in memory only (tests, tools).
class MemoryProfile : public Profile {
public:
    MemoryProfile() = default;
    explicit MemoryProfile(ProfileData data) : m_data(std::move(data)) {}
    std::optional<std::string> read(std::string_view section, std::string_view key) const override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    void remove(std::string_view section, std::string_view key) override;
    void updateSection(std::string_view section, const std::function<void(SectionKeys&)>& change) override;
    const ProfileData& data() const { return m_data; }
private:
    ProfileData m_data;
};

/// Settings in an INI file, which every program of the user may share, each writing the keys it
/// changes and leaving the others as they stand: as the Windows profile functions do, a write
/// changes the line of the key it writes, or adds one, and leaves every other line of the file (its
/// comments, a key's earlier line, a value too long to read, its line ends and its UTF-8 byte order
/// mark) byte for byte. Each change rewrites the file whole through
/// platform/FileReplace (a temporary file renamed over it, a link followed), so a crash or a full
/// disk never leaves half a settings file: under a lock beside the file that every program holds to
/// read or write it, the file is read as it is then, this program's changes it does not hold yet are
/// made to it, and it is replaced. A read looks at the file first and reads it again when it has
/// changed since (another program wrote it). Keys may contain spaces. Nothing here throws at the
/// program: what the file system refuses is said through the message seam (as notices, which never
/// take the keys a user is typing) and the settings go on in memory. A lock another process holds
/// longer than kLockPatience never stops the program either: the file is read as it stands and the
/// changes are kept in memory, as for a full disk, until a write finds the lock free. At the
/// program's end, changes still owed get one last write, and what it cannot write is said.
class IniProfile : public Profile {
public:
    /// Reads the file at `path` (none there: empty settings, written at the first change).
    /// One larger than kLargestFile, or one that is not text (it holds a NUL byte), was not written
    /// by this program: it is renamed to the first of setAsideName(path, 1), (path, 2), ... that no
    /// file has, the user is told so, naming it, and the settings start empty (every reader's default).
    /// One that cannot be read (no permission, a folder or a FIFO in its place, a link loop) or set
    /// aside is said naming it and why, and is never written over: the settings start empty and
    /// stay in memory.
    /// `home`: the folder the settings' own folders are made in when missing (the user's home):
    /// never that folder itself, nor one in a home that is not there, or that held something and
    /// holds nothing now (a network share no longer mounted, its mount point left empty), nor
    /// through a link that names nothing (a disk not mounted). Such a place is said at the first
    /// write, and nothing is written; while the file is out of reach so, its settings are those it
    /// last read. An empty home at the start is a new one, whose folders are made. "" makes every
    /// missing folder.
    explicit IniProfile(std::string path, std::string home = {});
    /// The key as the file now holds it, with this program's changes that the file does not hold yet.
    std::optional<std::string> read(std::string_view section, std::string_view key) const override;
    /// A change is kept and written to the file. A value equal to what this program last read or
    /// wrote for the key is no change and writes nothing, so a dialog's OK that writes back every
    /// field never takes back another program's change of a key the user left alone (unless a save
    /// is owed, which the call then makes). A key read absent and taken as its reader's default is
    /// written with that default only while the file still has no value for it. A write that fails (no permission, a full disk, a
    /// read-only file system, a file that cannot be read again, the lock held elsewhere) is said
    /// once for the life of this object, naming the file and why; the file keeps what it held, and
    /// the next write that succeeds saves every change kept. A file that is no longer this
    /// program's (too large, not text) is set aside as at the start, said, and the settings as last
    /// read are written in its place.
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    void writeOwn(std::string_view section, std::string_view key, std::string_view value) override;
    void remove(std::string_view section, std::string_view key) override;
    /// The section as the file holds it at the write, this program's owed changes made to it, goes
    /// through `change`; what it changed is written as by write and remove. Not written then,
    /// `change` is kept and made again at the write that saves it: it holds what it needs.
    void updateSection(std::string_view section, const std::function<void(SectionKeys&)>& change) override;
    /// From now on a write that fails (the lock held, a full disk) is logged, not said: the end's
    /// own message says it. A file set aside is still said.
    void programEnds() override { m_ending = true; }
    /// The changes owed are written, waiting the whole kLockPatience for a lock another process
    /// holds (not the shorter wait, or none, of the writes after one found it held), so the end
    /// takes a second at most. What still cannot be written (the lock held all that while, a full
    /// disk, a folder it may not write) is logged and returned as the message to say, naming the
    /// file, why, and the keys this session changed that were not saved (never the defaults shown
    /// for keys the file lacks, which a dialog's OK writes as shown, nor what writeOwn wrote). Empty
    /// when nothing was owed, all was written, only such writes were left, or the file is never
    /// written over (the start said so).
    std::string saveAtEnd() override;
    const std::string& path() const { return m_path; }
    /// False when the file found at the start is never written over (see the constructor).
    bool writesToFile() const { return m_writesToFile; }
    /// Whether a change is kept in memory that the file does not hold yet.
    bool unsaved() const { return !m_owed.empty(); }
    /// Far more than the program's settings ever fill; a larger file would be held in memory and
    /// rewritten whole at every change.
    static constexpr std::uintmax_t kLargestFile = 4u << 20;
    /// How long a read or write waits for the lock another process holds. Programs hold it for the
    /// milliseconds of one read or write; once one held it longer, a later try waits
    /// kLockRetryPatience only, and none at all within kLockPatience of the last try that found it
    /// held, so that a burst of writes (a dialog's OK, typing) never waits a second each.
    static constexpr std::chrono::milliseconds kLockPatience{1000};
    static constexpr std::chrono::milliseconds kLockRetryPatience{100};
    /// The name of the `n`th copy of `path` set aside: `path` + ".set-aside", then ".set-aside-2", ...
    static std::string setAsideName(const std::string& path, int n);

protected:
    void readAsDefault(std::string_view section, std::string_view key, std::string_view def) const override;

private:
    using KeySet = std::set<KeyName, KeyNameLess>;
    template <class Value>
    using KeyMap = std::map<KeyName, Value, KeyNameLess>;
    using SectionChange = std::function<void(SectionKeys&)>;
    void refresh() const;
    void writeAs(std::string_view section, std::string_view key, std::string_view typed, bool own);
    /// Writes the changes owed, and what `change` makes of its section, to the file. What kept
    /// them from it, as said after the file's name ("is held by another program: ...", "cannot be
    /// written: ..."); empty when it wrote them.
    std::string save(std::string_view section = {}, const SectionChange* change = nullptr);
    /// `key` changed to `value` (nullopt: removed), which the file does not hold yet.
    void owe(const KeyName& key, const std::optional<std::string>& value);
    /// Makes `change` to the section of `data` and owes what it changed, adding those keys to
    /// `owedKeys` where given.
    void changeSection(ProfileData& data, std::string_view section, const SectionChange& change,
                       KeySet* owedKeys = nullptr);
    /// Whether `value` (nullopt: removed) is no change of this program's to `key`: what it last read
    /// or wrote there, else what the file held when last read.
    bool unchanged(const KeyName& key, const std::optional<std::string>& value) const;
    std::chrono::milliseconds lockPatience() const;
    /// The message for a file set aside (or that could not be); `atStart` while nothing was read yet.
    std::string setAside(const std::string& file, const std::string& why, bool atStart);
    /// The message for a file that cannot be read.
    std::string unreadText(const std::string& why);
    /// The message for a lock held elsewhere, the first time; empty after.
    std::string heldText(const std::string& lock) const;
    /// How writeOver went: written, the file under the name (the one written, else another
    /// program's written since it was read, or this one's that displaced it) and, when not written,
    /// the text of that other program's file where it is in hand (else it is read under the name).
    struct Written {
        bool written = false;
        FileStamp stamp;
        std::optional<std::string> text;
        bool displacedOthers = false;   // this write stands under the name, `text` the one it displaced
        FileStamp textStamp;            // of the file that holds `text`
        // Written: other programs' saves under way once it took the name, which its lock kept not
        // off: each may yet put its file there, made from the file before.
        std::vector<SaveUnderWay> underWay;
    };
    /// Writes `text`, the file read as `read` holding `base` with the changes owed made to it, only
    /// over that file: never over another program's write since (a lock that keeps none off).
    Written writeOver(const std::string& text, const std::string& base, const FileStamp& read) const;
    /// How many times a write is made again over other programs' writes before it is said.
    static constexpr int kWriteTries = 100;
    /// Makes the settings' folder when it is missing; why it cannot be, as said after "cannot be
    /// written: "; empty when it is there.
    std::string madeFolder();
    /// Why the settings' folder, missing, is out of reach: its home is not there, or went away
    /// while the program ran (it held something, and holds nothing now), or a link on its way names
    /// nothing (a disk not mounted); as said after "cannot be written: ". Empty when it is not.
    std::string outOfReach() const;
    std::string m_path;
    std::string m_home;
    mutable ProfileData m_data;   // the file as last read or written, this program's owed changes made to it
    mutable std::string m_text;   // the file's text as last read or written
    mutable FileStamp m_seen;
    mutable bool m_dataAsSeen = true;   // false while the file m_seen stamps could not be read
    // This program's changes that the file does not hold yet (a failed write, or one another
    // program's write displaced, found at a read); nullopt: removed.
    mutable KeyMap<std::optional<std::string>> m_owed;
    // The changes of this program's latest writes that another program's save under way then (the
    // lock keeping none off) may have displaced, each key's value before and after: one found
    // undone by such a save is owed again. Watched until a look after those saves ended finds it.
    struct WrittenChange {
        std::optional<std::string> before, after;
        std::uint64_t order = 0;   // the write's number in this program
        std::vector<SaveUnderWay> underWay;
        bool settled = false;      // those saves ended before the latest look at the file
    };
    mutable KeyMap<WrittenChange> m_lastWrites;
    std::uint64_t m_writes = 0;
    /// Owes again the changes of this program's latest writes that `read`, the file now, lost to a
    /// write made from the file before them.
    void oweLostChanges(const ProfileData& read) const;
    /// Before a look at the file: notes which watched writes no save under way can displace any
    /// more, and forgets those the file, unchanged since this program last read or wrote it, holds.
    /// Whether a watched write may still be displaced.
    bool settleWatches() const;
    // Those of them that are no change of the user's: written as the default their reader showed,
    // the file lacking the key, or by writeOwn.
    KeySet m_owedNotTheUsers;
    // The section updates not written when made (the lock held elsewhere, a full disk): made
    // anew, in order, on the file as it stands at the write that saves them, after the keys owed,
    // so that what other programs wrote there meanwhile (their recent files, a count) is kept, not
    // written over with this program's older view. The values they made are owed meanwhile, for
    // reads and the end's list; m_updatedKeys names those (a key written since is not one).
    std::vector<std::pair<std::string, SectionChange>> m_owedUpdates;
    KeySet m_updatedKeys;
    // What this program last read or wrote for each key, to tell its changes.
    struct Known {
        std::optional<std::string> value;   // nullopt: absent
        bool byDefault = false;             // read absent, `value` its reader's default
    };
    mutable KeyMap<Known> m_known;
    // The home was seen holding something (at the start, or once the settings' folder was made
    // in it): empty now, it went away, as a network share no longer mounted leaves it.
    bool m_homeHeld = false;
    bool m_writesToFile = true;
    bool m_failureSaid = false;
    bool m_ending = false;   // programEnds was called
    mutable bool m_heldSaid = false;
    // When the last try for the lock found another holding it; nullopt when it found the lock free.
    mutable std::optional<std::chrono::steady_clock::time_point> m_heldElsewhereAt;
    /// Notes whether a try for the lock found it held elsewhere.
    void lockTried(bool busy) const;
};

/// Test seam: while alive, this process makes the settings' lock in `folder`, not beside the file,
/// as on a network file system whose mounts share no locks (two sshfs mounts of one export): its
/// lock keeps no other program off.
class ScopedSettingsLockFolder {
public:
    explicit ScopedSettingsLockFolder(std::string folder);
    ~ScopedSettingsLockFolder();
    ScopedSettingsLockFolder(const ScopedSettingsLockFolder&) = delete;
    ScopedSettingsLockFolder& operator=(const ScopedSettingsLockFolder&) = delete;

private:
    std::string m_previous;
};

/// "kestrum/Kestrum_VS2011.ini" in userFolder("XDG_CONFIG_HOME", ".config") ($XDG_CONFIG_HOME, or
/// ~/.config); "" when the user has no home.
std::string defaultProfilePath();
/// The home the folders of defaultProfilePath() are made in: userHome(), or the folder that holds
/// $XDG_CONFIG_HOME where that lies outside it; "" when there is neither.
std::string defaultProfileHome();

/// The process-wide settings; a MemoryProfile until the program installs its own.
Profile& profile();
/// Installs `p` as the process-wide settings and returns the previous one.
std::unique_ptr<Profile> setProfile(std::unique_ptr<Profile> p);

/// Installs a fresh MemoryProfile for the lifetime of a test and restores the old one after.
class ScopedMemoryProfile {
public:
    ScopedMemoryProfile();
    explicit ScopedMemoryProfile(ProfileData data);
    ~ScopedMemoryProfile();
    MemoryProfile& get() { return *m_current; }
    ScopedMemoryProfile(const ScopedMemoryProfile&) = delete;
    ScopedMemoryProfile& operator=(const ScopedMemoryProfile&) = delete;
private:
    MemoryProfile* m_current;
    std::unique_ptr<Profile> m_previous;
};

}  // namespace platform
