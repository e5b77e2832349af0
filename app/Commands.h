#pragma once
// Commands by id and the path one travels: the active view, the view's document, the main frame,
// as document/view frameworks route them. Each target lists its commands once, with what runs,
// when it is enabled and when it shows checked, so routing and enabling can never disagree.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrum {

// The parts after `run` start empty, so a table entry lists only those it has.
struct Command {
    std::function<void()> run;
    std::function<bool()> enabled = {};      ///< absent: always
    std::function<bool()> checked = {};      ///< absent: never
    std::function<std::string()> text = {};  ///< what a ribbon box of the command shows; absent: nothing
};

/// The commands one target answers, by id.
class CommandTable {
public:
    /// Lists `id`; a second entry for an id replaces the first.
    void add(int id, Command command) { m_commands[id] = std::move(command); }
    const Command* find(int id) const;
    bool contains(int id) const { return find(id) != nullptr; }
    /// The ids listed, in order.
    std::vector<int> ids() const;

private:
    std::map<int, Command> m_commands;
};

/// Something that takes commands: a view, a document, the main frame. A command it does not list
/// goes on to the next target; a command nobody takes is shown disabled.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    /// The commands this target answers itself.
    virtual const CommandTable& commands() const = 0;
    /// Where a command this target does not list goes next (a view's document); null: nowhere.
    virtual CommandTarget* nextCommandTarget() const { return nullptr; }

    // Along the path from this target.
    /// The target that answers `id`, or null.
    const CommandTarget* commandOwner(int id) const;
    const Command* findCommand(int id) const;
    bool handlesCommand(int id) const { return findCommand(id) != nullptr; }
    /// False for a command nobody on the path takes.
    bool commandEnabled(int id) const;
    bool commandChecked(int id) const;
    std::string commandText(int id) const;
    /// Runs the command where the path finds it; a disabled one does nothing.
    void doCommand(int id);
};

/// The enabled and checked parts of one command (enabled false for none).
bool isEnabled(const Command* command);
bool isChecked(const Command* command);
/// Runs `command` when it is enabled and has something to run; whether it ran.
bool runCommand(const Command* command);

}  // namespace kestrum
