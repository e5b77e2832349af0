/*
 * Runs the tool on the command line's arguments, holding what it prints until a newline or flush
 * before converting it for standard output or error.
 */
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/DisplayText.h"
#include "tools/msplib/MspLib.h"

namespace {

// Hands each line on as UTF-8: the paths and texts a line quotes may be Latin-1 bytes.
class DisplayLines : public std::streambuf {
public:
    explicit DisplayLines(std::ostream& to) : m_to(to) {}
    // Sends on a last line without a newline.
    ~DisplayLines() override { sync(); }

protected:
    // No put area is set, so every byte written comes through here.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        m_line += traits_type::to_char_type(c);
        if (m_line.back() == '\n') sync();
        return c;
    }
    int sync() override {
        m_to << platform::displayText(m_line) << std::flush;
        m_line.clear();
        return m_to ? 0 : -1;
    }

private:
    std::ostream& m_to;
    std::string m_line;
};

}  // namespace

int main(int argc, char** argv) {
    // Declared before the streams that use them, so destroyed after.
    DisplayLines outLines(std::cout), errLines(std::cerr);
    std::ostream out(&outLines), err(&errLines);
    return runMsplib({argv + 1, argv + argc}, out, err);
}
