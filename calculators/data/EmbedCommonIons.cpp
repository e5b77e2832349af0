// Build step: turns common_ions.csv (the reviewed data) into the C++ table CommonIonTable.
// Usage: EmbedCommonIons <common_ions.csv> <output.cpp>
// Any line it cannot take fails the build with the file and line, so a bad edit never ships.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One accepted data row: the mass lies in 1 to 100000 and the ion is not empty, but the
// description may be.
struct Row {
    long mass;
    std::string ion;
    std::string description;
};

// One record of comma-separated fields; a quoted field may hold commas and "" for a quote.
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                // Steps over the second quote of the pair, which would otherwise be taken for the
                // closing one.
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else if (c == '"') {
            throw std::runtime_error("a quote inside an unquoted field");
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) throw std::runtime_error("a quoted field without its closing quote");
    return fields;
}

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the sequence length: 0xCE shifted right by 5 is 6,
        // so two bytes. A continuation byte in this place, such as 0xB1, fits no pattern and gives
        // 0.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // The length is checked first so that the loop below stays inside the text when a line
        // ends in the middle of a character.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

// Octal escapes for everything outside printable ASCII: they never run into a following digit
// the way \x escapes do, and the UTF-8 bytes pass through unchanged.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Unsigned because a plain char may be negative and would then print as far more than
        // three octal digits; 0xCE comes out as 316 after the backslash.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::vector<Row> readRows(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::vector<Row> rows;
    std::string line;
    bool header = true;
    // The number advances on blank and comment lines too, so an error names the line an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // The binary stream keeps the carriage return of a CRLF line, which would otherwise spoil
        // the header check and end up in the descriptions.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        try {
            if (!validUtf8(line)) throw std::runtime_error("not UTF-8");
            const auto f = splitCsv(line);
            if (f.size() != 3) throw std::runtime_error("expected 3 fields, found " + std::to_string(f.size()));
            // The first line that is neither blank nor a comment has to be the header, which also
            // fixes the column order used below.
            if (header) {
                if (f[0] != "mass" || f[1] != "ion" || f[2] != "description")
                    throw std::runtime_error("expected the header mass,ion,description");
                header = false;
                continue;
            }
            std::size_t used = 0;
            const long mass = std::stol(f[0], &used);
            // stol stops at the first character it cannot use, so "43x" would pass as 43 without
            // the length comparison. Text with no number at all makes stol throw, and the handler
            // below takes that too.
            if (used != f[0].size() || mass < 1 || mass > 100000) throw std::runtime_error("bad mass " + f[0]);
            // Equal masses may follow one another, since several ions share one; a falling mass is
            // refused, so the table comes out in ascending order.
            if (!rows.empty() && mass < rows.back().mass) throw std::runtime_error("mass below the row before");
            if (f[1].empty()) throw std::runtime_error("empty ion");
            rows.push_back({mass, f[1], f[2]});
        } catch (const std::exception& e) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    if (rows.empty()) throw std::runtime_error(path + ": no rows");
    return rows;
}

}  // namespace

// Returns 2 for a wrong argument count and 1 for bad data or a failed write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: EmbedCommonIons <common_ions.csv> <output.cpp>\n";
        return 2;
    }
    try {
        const auto rows = readRows(argv[1]);
        // The text is built in memory once the rows have passed, so bad data leaves an existing
        // output file untouched.
        std::ostringstream out;
        // The generated static_assert stops the compilation when the declared count and the number
        // of CSV rows part.
        out << "// Generated from calculators/data/common_ions.csv at build time: edit the CSV, not this file.\n"
            << "#include \"calculators/CommonIons.h\"\n\nnamespace calculators {\n\n"
            << "static_assert(kCommonIonCount == " << rows.size()
            << ", \"kCommonIonCount must match the rows of common_ions.csv\");\n\n"
            << "const std::array<CommonIon, kCommonIonCount> CommonIonTable = {{\n";
        for (const Row& r : rows)
            out << "    {" << r.mass << ", " << literal(r.ion) << ", " << literal(r.description) << "},\n";
        out << "}};\n\n}  // namespace calculators\n";
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file << out.str();
        // A failed open and a failed write both leave the stream in an error state, so one test
        // after flushing covers them.
        if (!file.flush()) throw std::runtime_error(std::string(argv[2]) + ": cannot be written");
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
