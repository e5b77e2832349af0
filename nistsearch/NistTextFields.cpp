/*
 * Turns the keys and number texts of NIST records into fields and values. fieldOf folds a key to
 * one spelling and matches it against the known names; carriedBySynonym uses it to find a field
 * tucked into a synonym line. nistFieldNumber tries the strict parseNumber for a decimal comma and
 * otherwise leaves the text to platform::leadingDouble, and nominalWeight rounds its result. The
 * functions keep no state between calls.
 */
#include "nistsearch/NistTextFields.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "nistsearch/NistText.h"
#include "platform/Text.h"

namespace nist_text {

bool parseNumber(std::string_view token, double& out) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    // Whole numbers are most of a library's numbers: read them without the general parser.
    if (!token.empty() && token.size() <= 15) {
        // Fifteen digits stay below 2^53, so n cannot overflow and its conversion to double is
        // exact.
        std::uint64_t n = 0;
        bool digits = true;
        for (char c : token) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits) {
            out = static_cast<double>(n);
            return true;
        }
    }
    // from_chars takes no leading '+', hence the strip above, but it accepts "inf" and "nan",
    // which isfinite turns down. An empty token fails here, and out may already be written when
    // the result is false, as with "12x".
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    return ec == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

std::int32_t nominalWeight(std::string_view value) {
    const double w = nistFieldNumber(value);
    if (!(w > 0)) return 0;
    // The limit is tested before rounding so the cast cannot overflow; 175.5 gives 176, and 0.4
    // gives 0, the same as no weight.
    return w >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                         : static_cast<std::int32_t>(std::lround(w));
}

Field fieldOf(std::string_view key) {
    char k[24];
    std::size_t n = 0;
    for (char c : key) {
        if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
        // A key with more than 24 significant characters matches no name below, so it stops here
        // instead of overrunning k.
        if (n == sizeof k) return Field::Other;
        k[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    const std::string_view u(k, n);
    if (u == "NAME") return Field::Name;
    if (u == "COMPOUNDNAME" || u == "CH$NAME") return Field::AltName;
    if (u == "SYNON" || u == "SYNONYM" || u == "SYNONYMS") return Field::Synonym;
    if (u == "COMMENT" || u == "COMMENTS") return Field::Comment;
    if (u == "FORMULA" || u == "MOLECULARFORMULA" || u == "CH$FORMULA") return Field::Formula;
    if (u == "MW" || u == "MWT" || u == "MOLWEIGHT" || u == "MOLECULARWEIGHT") return Field::Weight;
    if (u == "NOMINALMASS") return Field::NominalWeight;
    if (u == "CAS#" || u == "CASNO" || u == "CAS" || u == "CASNUMBER" || u == "CASRN") return Field::Cas;
    if (u == "DB#" || u == "DBNO") return Field::DbNumber;
    if (u == "NUMPEAKS") return Field::NumPeaks;
    if (u == "ATOM") return Field::Atom;
    if (u == "BOND") return Field::Bond;
    return Field::Other;
}

std::optional<Carried> carriedBySynonym(std::string_view synonym) {
    // Tested first, since the key "$" would come out as Other below and make the note a plain
    // synonym.
    if (synonym.starts_with("$:")) return Carried{Field::Other, {}};
    const std::size_t colon = synonym.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    switch (const Field f = fieldOf(trimmed(synonym.substr(0, colon)))) {
    case Field::Name:
    case Field::Comment:
    case Field::Formula:
    case Field::Weight:
    case Field::Cas:
    case Field::DbNumber: return Carried{f, trimmed(synonym.substr(colon + 1))};
    default: return std::nullopt;
    }
}

}  // namespace nist_text

using namespace nist_text;

double nistFieldNumber(std::string_view value) {
    value = trimmed(value);
    // "175,301" (a whole number with a decimal comma) is 175.301, as its writer's locale meant it.
    const std::size_t comma = value.find(',');
    // Just one comma, with a digit on both sides and no point: "1,234,567" and "1,234.5" go to
    // leadingDouble unchanged.
    if (comma != std::string_view::npos && value.find(',', comma + 1) == std::string_view::npos && value.find('.') == std::string_view::npos &&
        comma > 0 && comma + 1 < value.size() && isDigit(value[comma - 1]) && isDigit(value[comma + 1])) {
        std::string dotted(value);
        dotted[comma] = '.';
        const bool negative = dotted.front() == '-';
        double v = 0;
        if (parseNumber(std::string_view(dotted).substr(negative ? 1 : 0), v)) return negative ? -v : v;
    }
    return platform::leadingDouble(value);
}
