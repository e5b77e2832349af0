#include "app/Commands.h"

#include <vector>

namespace kestrum {

const Command* CommandTable::find(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : &it->second;
}

std::vector<int> CommandTable::ids() const {
    std::vector<int> out;
    out.reserve(m_commands.size());
    for (const auto& [id, command] : m_commands) out.push_back(id);
    return out;
}

bool isEnabled(const Command* command) { return command && (!command->enabled || command->enabled()); }

bool isChecked(const Command* command) { return command && command->checked && command->checked(); }

bool runCommand(const Command* command) {
    if (!isEnabled(command) || !command->run) return false;
    // A command may close the window whose table holds it: it runs from a copy.
    const std::function<void()> run = command->run;
    run();
    return true;
}

const CommandTarget* CommandTarget::commandOwner(int id) const {
    // A path is a few targets long; a target never names itself or an earlier one as next.
    for (const CommandTarget* t = this; t; t = t->nextCommandTarget())
        if (t->commands().contains(id)) return t;
    return nullptr;
}

const Command* CommandTarget::findCommand(int id) const {
    const CommandTarget* owner = commandOwner(id);
    return owner ? owner->commands().find(id) : nullptr;
}

bool CommandTarget::commandEnabled(int id) const { return isEnabled(findCommand(id)); }

bool CommandTarget::commandChecked(int id) const { return isChecked(findCommand(id)); }

std::string CommandTarget::commandText(int id) const {
    const Command* c = findCommand(id);
    return c && c->text ? c->text() : std::string();
}

void CommandTarget::doCommand(int id) { runCommand(findCommand(id)); }

}  // namespace kestrum
