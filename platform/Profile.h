#pragma once
// The application's settings ("registry profile"): sections of keys holding text.
// Every reader of a key passes its own default at the call, because different places
// read the same key with different defaults.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Profile {
public:
    virtual ~Profile() = default;
    /// The stored text, or nullopt when the key is absent (an empty value is not absent).
    virtual std::optional<std::string> read(std::string_view section, std::string_view key) const = 0;
    virtual void write(std::string_view section, std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view section, std::string_view key) = 0;

    /// The framework's GetProfileInt: absent gives `def`, else the leading number of the text.
    int getInt(std::string_view section, std::string_view key, int def) const;
    /// The framework's GetProfileString: absent gives `def`.
    std::string getString(std::string_view section, std::string_view key, std::string_view def) const;
    void writeInt(std::string_view section, std::string_view key, int value);
    void writeString(std::string_view section, std::string_view key, std::string_view value) {
        write(section, key, value);
    }
};

using ProfileData = std::map<std::string, std::map<std::string, std::string>>;

/// Settings held in memory only (tests, tools).
class MemoryProfile : public Profile {
public:
    MemoryProfile() = default;
    explicit MemoryProfile(ProfileData data) : m_data(std::move(data)) {}
    std::optional<std::string> read(std::string_view section, std::string_view key) const override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    void remove(std::string_view section, std::string_view key) override;
    const ProfileData& data() const { return m_data; }
private:
    ProfileData m_data;
};

/// Settings in an INI file. Each write rewrites the file through a temporary file and a
/// rename, so a crash never leaves half a settings file. Keys may contain spaces.
class IniProfile : public Profile {
public:
    /// Reads the file at `path`. One larger than kLargestFile, or one that is not text (it holds a
    /// NUL byte), was not written by this program: it is renamed to the first of setAsideName(path,
    /// 1), (path, 2), ... that no file has, the user is told so, naming it, through the message seam,
    /// and the settings start empty (every reader's default).
    explicit IniProfile(std::string path);
    std::optional<std::string> read(std::string_view section, std::string_view key) const override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    void remove(std::string_view section, std::string_view key) override;
    const std::string& path() const { return m_path; }
    /// Test seam: called after the temporary file is complete and before the rename.
    void setBeforeRenameHook(std::function<void()> hook) { m_beforeRename = std::move(hook); }
    /// Longer than any value the program writes (paths, formulas, layouts): a value read back longer
    /// than this is ignored with a log line on the "settings" logger.
    static constexpr std::size_t kLongestValue = 64 * 1024;
    /// Far more than the program's settings ever fill; a larger file would be held in memory and
    /// rewritten whole at every change.
    static constexpr std::uintmax_t kLargestFile = 4u << 20;
    static ProfileData parse(std::string_view text);
    /// The name of the `n`th copy of `path` set aside: `path` + ".set-aside", then ".set-aside-2", ...
    static std::string setAsideName(const std::string& path, int n);
    static std::string format(const ProfileData& data);
private:
    void save();
    void setAside(const std::string& why);
    std::string m_path;
    ProfileData m_data;
    std::function<void()> m_beforeRename;
};

/// "$XDG_CONFIG_HOME/kestrum/Kestrum_VS2011.ini" (or ~/.config/...).
std::string defaultProfilePath();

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
