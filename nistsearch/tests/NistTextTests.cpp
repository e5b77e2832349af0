/*
 * Feeds in-memory library texts to the NIST text reader and writer and checks what comes back.
 * parseNistText hands readable records to a callback and returns counts of those read and skipped;
 * scanNistText goes over the same text with a record type of its own, and the two are held to
 * equal results on a long text and on its prefixes. formatNistRecord is checked by parsing its
 * output again. A NistTextReading given as third argument carries callbacks: one is told of
 * skipped records, the other is asked for a weight from a formula.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ostream>

#include "nistsearch/NistText.h"

namespace {

// Collects the records in the order the parser reports them. The callback gets a view, which
// NistTextRecord::from turns into the record type kept in the vector. The counts go to `stats`
// when the caller passes one; with null they are dropped.
std::vector<NistTextRecord> parseAll(std::string_view text, NistTextStats* stats = nullptr) {
    std::vector<NistTextRecord> out;
    const NistTextStats s = parseNistText(text, [&](const NistTextRecordView& r) { out.push_back(NistTextRecord::from(r)); });
    if (stats) *stats = s;
    return out;
}

using Peaks = std::vector<std::pair<double, double>>;

}  // namespace

// Every field form the library tool meets: both CAS keys, field names in any case, peaks on one line
// and one a line, ';' and ',' apart, CR LF line ends, annotations; and the records that are skipped.
TEST(NistText, ReadsEveryFieldFormAndSkipsBrokenRecords) {
    // Longer than the 511 characters that the third record's name is expected to keep, so the cut
    // is exercised.
    const std::string longName(600, 'n');
    // Eight records, four of them good. The skipped ones have no count, fewer peaks than counted,
    // no name, or a mass of "4x1". The last good record ends with the text itself, without a blank
    // line or even a line end.
    const std::string text =
        "Name: Benzene\r\n"
        "Synon: Benzol\r\n"
        "Synon: Cyclohexatriene\r\n"
        "Comment: NIST MS 12345\r\n"
        "Formula: C6H6\r\n"
        "MW: 78\r\n"
        "CAS#: 71-43-2; NIST#: 291514\r\n"
        "DB#: 17\r\n"
        "Num Peaks: 3\r\n"
        "50 160; 77 220; 78 999\r\n"
        "\r\n"
        "NAME: Ethanol\n"
        "CASNO: 64175\n"
        "formula: C2H5OH\n"
        "mw: 46.07\n"
        "Retention index: 463\n"
        "num peaks: 4\n"
        "31 999\n"
        "45\t440 \"C2H5O+\"\n"
        "46,180\n"
        "29 150;\n"
        "\n\n"
        "Name: " + longName + "\n"
        "Num Peaks: 0\n"
        "\n"
        "Name: Without a peak count\n"
        "41 100\n"
        "\n"
        "Name: Fewer peaks than it says\n"
        "Num Peaks: 3\n"
        "41 100; 43 50\n"
        "\n"
        "Num Peaks: 1\n"
        "41 100\n"
        "\n"
        "Name: A mass that is not a number\n"
        "Num Peaks: 1\n"
        "4x1 100\n"
        "\n"
        "Name: Scan No.  12  /data/run.D\n"
        "Num Peaks: 2\n"
        "85.05   1.23457e+06;\n"
        "86   120;";
    NistTextStats stats;
    const auto records = parseAll(text, &stats);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(stats.records, 4);
    EXPECT_EQ(stats.skipped, 4);
    EXPECT_EQ(stats.firstProblem, "line 28: peaks before \"Num Peaks\"");

    const NistTextRecord& b = records[0];
    EXPECT_EQ(b.name, "Benzene");
    EXPECT_EQ(b.synonyms, (std::vector<std::string>{"Benzol", "Cyclohexatriene"}));
    EXPECT_EQ(b.comment, "NIST MS 12345");
    EXPECT_EQ(b.formula, "C6H6");
    EXPECT_EQ(b.molWeight, 78);
    // The hyphens drop out and the digits run together: 71-43-2 becomes 71432. The NIST# field
    // after the semicolon on the same line must not leak into the number.
    EXPECT_EQ(b.cas, 71432u);
    EXPECT_EQ(b.dbNumber, 17);
    EXPECT_EQ(b.peaks, (Peaks{{50, 160}, {77, 220}, {78, 999}}));

    const NistTextRecord& e = records[1];
    EXPECT_EQ(e.name, "Ethanol");
    EXPECT_EQ(e.cas, 64175u);
    EXPECT_EQ(e.formula, "C2H5OH");
    EXPECT_EQ(e.molWeight, 46);
    // Peaks stay in the order of the text, so 29 comes last although it is the lowest mass. The
    // comma in "46,180" separates mass from abundance and is not a decimal comma.
    EXPECT_EQ(e.peaks, (Peaks{{31, 999}, {45, 440}, {46, 180}, {29, 150}}));

    EXPECT_EQ(records[2].name, std::string(511, 'n'));
    EXPECT_TRUE(records[2].peaks.empty());

    // The program's own export of a scan: "MWT:" and "CAS:" empty, numbers in the %g form.
    EXPECT_EQ(records[3].name, "Scan No.  12  /data/run.D");
    EXPECT_EQ(records[3].peaks, (Peaks{{85.05, 1.23457e+06}, {86, 120}}));
}

TEST(NistText, AWrittenRecordReadsBackTheSame) {
    NistTextRecord r;
    // A raw line break inside a name would start a new line in the written text and be read as
    // something else than the name. The writer has to replace it, and the name is expected back
    // with a blank there.
    r.name = "Toluene\nwith a line break";
    r.synonyms = {"Methylbenzene", "Toluol"};
    r.comment = "from a test";
    r.formula = "C7H8";
    r.molWeight = 92;
    r.cas = 108883;
    r.dbNumber = 4;
    // Twelve peaks from 39.5 to 50.5. Abundances such as 1000/3 have no finite decimal form, so
    // the exact comparison at the end holds only if enough digits are written to restore the same
    // double.
    for (int i = 0; i < 12; ++i) r.peaks.emplace_back(39.5 + i, 1000.0 / (i + 1));
    // Numbers are written the C way whatever the locale the process runs in.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    const std::string saved = old ? old : "C";
    // This locale writes 39.5 as "39,5", which the reader would take for a mass and an abundance.
    // Where the system lacks the locale, the call returns null and changes nothing, and the round
    // trip runs in the locale already set.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string text = formatNistRecord(r);
    // The locale belongs to the whole process, so it is put back before the checks; the tests that
    // follow then run under the one they expect.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("CAS#: 108-88-3\n"), std::string::npos);
    // The record must end in a blank line of its own, so that written records can simply be put
    // one after another, as the next step does.
    EXPECT_TRUE(text.ends_with("\n\n"));
    // The text is parsed twice over, to show that the second copy starts cleanly after the first.
    // The name is checked on the first record and the other fields on the second.
    const auto back = parseAll(text + text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "Toluene with a line break");
    EXPECT_EQ(back[1].synonyms, r.synonyms);
    EXPECT_EQ(back[1].comment, r.comment);
    EXPECT_EQ(back[1].formula, r.formula);
    EXPECT_EQ(back[1].molWeight, r.molWeight);
    EXPECT_EQ(back[1].cas, r.cas);
    EXPECT_EQ(back[1].dbNumber, r.dbNumber);
    EXPECT_EQ(back[1].peaks, r.peaks);
}

TEST(NistText, HostileTextNeverCrashesAndEveryPrefixParses) {
    // A is the one good record. B counts more peaks than 32 bits can express and holds one, C has
    // a negative count, D an abundance of "nan" and E a mass of 0. That makes one record read and
    // four skipped.
    const std::string text = "Name: A\nNum Peaks: 2\n41 100; 43 50\n\nName: B\nNum Peaks: 99999999999\n41 1\n\n"
                             "Name: C\nNum Peaks: -1\n\nName: D\nNum Peaks: 1\n41 nan\n\nName: E\nNum Peaks: 1\n0 5\n";
    NistTextStats all;
    EXPECT_EQ(parseAll(text, &all).size(), 1u);
    EXPECT_EQ(all.skipped, 4);
    // The range includes both the empty text and the whole of it. No prefix may yield more than
    // one record, since cutting B to E short must not turn any of them into a good one. A cut in
    // A's last abundance, "43 5" for "43 50", can still read as a record.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        NistTextStats s;
        // The view ends at the cut while the string behind it goes on, so no terminating zero
        // stands there. A number reader that relied on one would run on into the bytes after the
        // cut.
        const auto r = parseAll(std::string_view(text).substr(0, n), &s);
        EXPECT_LE(r.size(), 1u);
    }
}

TEST(NistText, CasTextsAndNominalMasses) {
    // The last digit stands alone, the two before it form the middle group and the rest comes
    // first: 71432 gives 71, 43 and 2. Zero means no number and gives an empty text.
    EXPECT_EQ(nistCasText(71432), "71-43-2");
    EXPECT_EQ(nistCasText(7732185), "7732-18-5");
    EXPECT_EQ(nistCasText(0), "");
    // As the spectrum window searches a peak: its m/z as a float, plus 0.25, truncated. 43.7499999
    // is the float 43.75, so 44, where the same sum in double would give 43.
    const std::pair<double, int> masses[] = {{78.0, 78}, {77.6, 77}, {77.7, 77}, {77.75, 78}, {43.7499999, 44},
                                             {14.74, 14}, {85.05, 85}, {0.75, 1}, {0.2, 0}};
    // The step lies at a fraction of .75: 77.7 + 0.25 = 77.95 gives 77, and 77.75 + 0.25 = 78
    // gives 78. The mass is streamed so that a failure tells which pair it was.
    for (const auto& [m, n] : masses) EXPECT_EQ(nistNominalMass(m), n) << m;
}

namespace {
// What scanNistText and parseNistText both tell of a record.
struct Seen {
    std::string name, formula;
    std::int32_t molWeight;
    std::uint32_t cas;
    std::int32_t dbNumber;
    Peaks peaks;
    // Where the record lies in the text, in bytes. The defaulted comparison covers these two as
    // well, so both readers must agree on the bounds of a record and not just on its content.
    std::size_t offset, length;
    bool operator==(const Seen&) const = default;
};
// GoogleTest prints the elements of a failed vector comparison through this operator, which it
// finds by argument lookup because it stands in the namespace of Seen. Without it a failure would
// show raw bytes.
std::ostream& operator<<(std::ostream& o, const Seen& s) { return o << s.name << " @" << s.offset << "+" << s.length << " " << s.peaks.size() << " peaks"; }
}  // namespace

// The attach's one-pass scan against the parser, on every field form and every broken record, and on
// every prefix of them: a cut anywhere, a number in the last bytes of the text.
TEST(NistText, TheScanReadsWhatTheParserReadsOfEveryPrefix) {
    // 38 records, 22 to be read and 16 to be skipped. The names mostly say what is special about
    // the record, and good and broken ones alternate, so that a reader which loses its place after
    // a broken one shows up in the records behind it. The checks below index the good ones in text
    // order, so a record added in the middle shifts their numbers.
    const std::string text =
        "\xEF\xBB\xBFName: Benzene\r\nSynon: Benzol\r\nComment: NIST MS 12345\r\nFormula: C6H6\r\nMW: 78\r\n"
        "CAS#: 71-43-2; NIST#: 291514\r\nDB#: 17\r\nNum Peaks: 3\r\n50 160; 77 220; 78 999\r\n \r\n"
        "NAME: Ethanol\nCASNO: 64175\nformula: C2H5OH\nmw: 46.07\nRetention index, semi-standard non-polar: 463\n"
        "num peaks: 5\n31 999\n45\t440 \"C2H5O+\"\n46,180\n29 150; 30 5 \"open\n"
        "\t\n\n"
        "Name: " + std::string(600, 'n') + "\nMWT:\nCAS:\nNum Peaks: 0\n\n"
        "nAmE: Long numbers\nMW: 007\nNum Peaks: 5\n12345678 99999999; 123456789 5; 1234567890123456 +7\n"
        "85.05 1.23457e+06; 0.5 3\n\n"
        "Name: Pairs\nNum Peaks: 4\n41 100\"a\" 43 5,44 6\t45 7\n\n"
        "Name: Widest pairs\nNum Peaks: 6\n1234567 7654321;1 2;  3 4 ;5 6; 12 12345678\n0012 03\n\n"
        "Name: Without a peak count\n41 100\n\n"
        "Name: Fewer peaks\nNum Peaks: 3\n41 100; 43 50\n\n"
        "Name: More peaks\nNum Peaks: 1\n41 100; 43 50\n\n"
        "Name: A mass of 0\nNum Peaks: 1\n0 100\n\n"
        "Name: A negative abundance\nNum Peaks: 1\n41 -1\n\n"
        "Name: Not a number\nNum Peaks: 1\n41 nan\n\n"
        "Name: A half count\nNum Peaks: 2.5\n41 1\n\n"
        "Name: Counted twice\nNum Peaks: 1\nNum Peaks: 1\n41 1\n\n"
        "Name: A line that is no field\nFormula C6H6\nNum Peaks: 1\n41 1\n\n"
        "Name:\nNum Peaks: 1\n41 1\n\n"
        "Name: Half a pair\nNum Peaks: 1\n41\n\n"
        "Name: Colon pairs\nNum Peaks: 3\n41:100 43:5;57:999\n"
        "Name: Right after, no blank line\nsynon: $:00in-source\nSynon: MW: 175,7\nSynon: Formula: C6H12\nFORMULA: C6H6\n"
        "Num_Peaks: 2\n41\n100 43\n50\n"
        "DB#: 12\nName: Name not first\nNum Peaks: 1\n41 1\n"
        "Name: Ended by a letter\nNum Peaks: 2\n41 1\nName: Its follower\nNum Peaks: 1\n41 1\n"
        "Name: Without a count, before a name\nMW: 5\nName: Its follower too\nNum Peaks: 1\n41 1\n\n"
        "Name: Words among the peaks\nNum Peaks: 2\n41 1\nsee below\n43 2\nName: After words among the peaks\nNum Peaks: 1\n41 1\n"
        "COMPOUND_NAME: Acephate\nFORMULA: C4H10NO3PS\nNOMINAL_MASS: 183\nNUM PEAKS: 2\n42.0338\t2.0\n136.0\t5.0 \"b: y1\"\n\n"
        "NAME: Fields after the count\nMW: 18\nNUM PEAKS: 2\nSTDINCHI: InChI=1S/H2O/h1H2\n  SMILES: O\n17 200; 18 999\n"
        "CH$NAME: Ethanol\nCH$NAME: Ethyl alcohol\nCH$FORMULA: C2H6O\nName:\nNum Peaks: 1\n31 999\n"
        "Name: A count, then a name\nNum Peaks: 2\nCOMPOUND_NAME: Named after a count\nNum Peaks: 1\n41 1\n"
        "Name: A count of 0, then a field\nNum Peaks: 0\nDB#: 5\nName: After a count of 0\nMW: 0\nNominal mass: 60,2\nNum Peaks: 1\n41 1\n"
        "Name: A field among the peaks\nNum Peaks: 2\n41 1\nSMILES: C\n43 2\n"
        "Name: Words after the count\nNum Peaks: 1\nsee below\nComment: a field\n41 1\nComment: next\nName: After the words\nNum Peaks: 1\n41 1\n"
        "Name: Macintosh\rFormula: C4H10\rNum Peaks: 3\r41 1; 43\r2\r57 3\r \r"
        "Name: Last, with no line end\nNum Peaks: 2\n85 1;\n86   120";
    // Brings the scan's result into the common form. The scan gives its peaks as a pointer and a
    // count, which are copied into a vector while the callback runs. The counts go out through
    // `stats`, which each call overwrites.
    const auto scanned = [](std::string_view t, NistTextStats& stats) {
        std::vector<Seen> out;
        stats = scanNistText(t, [&](const NistIndexedRecord& r) {
            out.push_back({std::string(r.name), std::string(r.formula), r.molWeight, r.cas, r.dbNumber,
                           Peaks(r.peaks, r.peaks + r.peakCount), r.offset, r.length});
        });
        return out;
    };
    // The same for the parser, whose records already hold their peaks as a vector. Both lambdas
    // fill Seen field by field, so a field added there has to be added in both.
    const auto parsed = [](std::string_view t, NistTextStats& stats) {
        std::vector<Seen> out;
        stats = parseNistText(t, [&](const NistTextRecordView& r) {
            out.push_back({std::string(r.name), std::string(r.formula), r.molWeight, r.cas, r.dbNumber, r.peaks, r.offset, r.length});
        });
        return out;
    };
    NistTextStats s, p;
    const auto all = scanned(text, s);
    EXPECT_EQ(all, parsed(text, p));
    // "Counted twice" is one broken record. Words among the peaks break their record only: the
    // field line after them starts the next.
    EXPECT_EQ(s.records, 22);
    // Peaks must match the count in both directions: too few and too many both break a record. So
    // do a count of 2.5, a mass of 0, a negative abundance, a mass without its abundance and a
    // name line left empty with no other name given.
    EXPECT_EQ(s.skipped, 16);
    EXPECT_EQ(p.skipped, s.skipped);
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(all[1].molWeight, 46);
    // The annotation after "30 5" has no closing quote. It runs to the end of its line at most,
    // and the pair before it still counts as the fifth peak.
    EXPECT_EQ(all[1].peaks, (Peaks{{31, 999}, {45, 440}, {46, 180}, {29, 150}, {30, 5}}));
    EXPECT_EQ(all[2].name, std::string(511, 'n'));
    EXPECT_EQ(all[3].molWeight, 7);
    // 1234567890123456 has sixteen digits and is still below 2^53, so a double holds it exactly; a
    // float would not. The sign in "+7" is accepted.
    EXPECT_EQ(all[3].peaks, (Peaks{{12345678, 99999999}, {123456789, 5}, {1234567890123456.0, 7}, {85.05, 1.23457e+06}, {0.5, 3}}));
    // Numbers are paired in the order they come, whatever stands between them. In "43 5,44 6" the
    // comma separates two pairs, while elsewhere it separates a mass from its abundance. An
    // annotation may touch the number before it.
    EXPECT_EQ(all[4].peaks, (Peaks{{41, 100}, {43, 5}, {44, 6}, {45, 7}}));
    EXPECT_EQ(all[5].peaks, (Peaks{{1234567, 7654321}, {1, 2}, {3, 4}, {5, 6}, {12, 12345678}, {12, 3}}));
    EXPECT_EQ(all[6].name, "Colon pairs");
    EXPECT_EQ(all[6].peaks, (Peaks{{41, 100}, {43, 5}, {57, 999}}));
    EXPECT_EQ(all[7].name, "Right after, no blank line");
    EXPECT_EQ(all[7].formula, "C6H6");  // its own line wins over the synonym's
    // The weight comes from a synonym line, "MW: 175,7", with a decimal comma. It is rounded to
    // the nearest whole number. The rule of nistNominalMass would give 175 here (175.7 + 0.25 =
    // 175.95, truncated), so the two must not be exchanged.
    EXPECT_EQ(all[7].molWeight, 176);
    // The pairs run across line ends, as "41", "100 43" and "50"; a line end is just one more
    // separator between numbers.
    EXPECT_EQ(all[7].peaks, (Peaks{{41, 100}, {43, 50}}));
    EXPECT_EQ(all[8].name, "Name not first");
    // The "DB#" line follows a record whose two peaks are complete, so it opens the next record
    // although the name comes after it.
    EXPECT_EQ(all[8].dbNumber, 12);
    // The record before it has one of two peaks when a name line arrives. The name ends that
    // record as broken and begins this one, so nothing of the good record is lost.
    EXPECT_EQ(all[9].name, "Its follower");
    EXPECT_EQ(all[10].name, "Its follower too");
    EXPECT_EQ(all[11].name, "After words among the peaks");
    // Named by the key its writer names it by; a weight under another key; fields after the count.
    EXPECT_EQ(all[12], (Seen{"Acephate", "C4H10NO3PS", 183, 0, 0, Peaks{{42.0338, 2}, {136, 5}}, all[12].offset, all[12].length}));
    // Here the fields come while peaks are still owed, so they belong to the same record. Compare
    // the "DB#" line above, which came after the last peak.
    EXPECT_EQ(all[13].name, "Fields after the count");
    EXPECT_EQ(all[13].peaks, (Peaks{{17, 200}, {18, 999}}));
    // The empty "Name:" line further down must not wipe out the name already given under the other
    // key.
    EXPECT_EQ(all[14].name, "Ethanol");
    EXPECT_EQ(all[14].formula, "C2H6O");
    // A name key starts a new record even while peaks are owed, unlike the structure keys above.
    // The record before it is skipped for want of its two peaks.
    EXPECT_EQ(all[15].name, "Named after a count");
    EXPECT_EQ(all[16].name, "A count of 0, then a field");
    EXPECT_EQ(all[17].name, "After a count of 0");
    // A count of 0 is complete at once, so the field after it already belongs to the next record.
    EXPECT_EQ(all[17].dbNumber, 5);
    // "MW: 0" counts as no weight stated, which lets the other key supply it: 60,2 becomes 60.
    EXPECT_EQ(all[17].molWeight, 60);
    EXPECT_EQ(all[18].name, "A field among the peaks");
    EXPECT_EQ(all[18].peaks, (Peaks{{41, 1}, {43, 2}}));
    EXPECT_EQ(all[19].name, "After the words");
    EXPECT_EQ(all[20].formula, "C4H10");
    // Lone carriage returns end the lines here, and the pair 43 and 2 is split across one of them.
    EXPECT_EQ(all[20].peaks, (Peaks{{41, 1}, {43, 2}, {57, 3}}));
    EXPECT_EQ(all[21].peaks, (Peaks{{85, 1}, {86, 120}}));
    // Stops one short of the full length, since the whole text was compared above. The asserts end
    // the test at the first cut that differs, and the message gives its position.
    for (std::size_t n = 0; n < text.size(); ++n) {
        const std::string_view cut = std::string_view(text).substr(0, n);
        ASSERT_EQ(scanned(cut, s), parsed(cut, p)) << "cut at " << n;
        ASSERT_EQ(s.records, p.records) << "cut at " << n;
        ASSERT_EQ(s.skipped, p.skipped) << "cut at " << n;
    }
}

namespace {
// One record of a dialect and what its writer meant by it.
struct Dialect {
    // Becomes the last part of the test's name, so it must be unique in the list and consist of
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string recordName, formula;
    // In this field and the next, 0 is what a record is expected to have when its text states no
    // value.
    std::int32_t molWeight;
    std::uint32_t cas;
    std::vector<std::string> synonyms;
    Peaks peaks;
};
class NistTextDialect : public ::testing::TestWithParam<Dialect> {};

const Peaks kThree{{41, 100}, {43, 50}, {57, 999}};
}  // namespace

// Each writes the same three peaks (and what else it says) its own way; none is skipped, and the
// scan of a library reads the same.
TEST_P(NistTextDialect, IsReadAsItsWriterMeantIt) {
    const Dialect& d = GetParam();
    NistTextStats stats;
    const auto records = parseAll(d.text, &stats);
    EXPECT_EQ(stats.skipped, 0) << stats.firstProblem;
    ASSERT_EQ(records.size(), 1u);
    const NistTextRecord& r = records[0];
    EXPECT_EQ(r.name, d.recordName);
    EXPECT_EQ(r.formula, d.formula);
    EXPECT_EQ(r.molWeight, d.molWeight);
    EXPECT_EQ(r.cas, d.cas);
    EXPECT_EQ(r.synonyms, d.synonyms);
    EXPECT_EQ(r.peaks, d.peaks);
    // Counts the callback's runs. The checks inside it would pass unnoticed if the scan reported
    // no record at all, so the count is checked afterwards.
    int scanned = 0;
    const NistTextStats s = scanNistText(d.text, [&](const NistIndexedRecord& x) {
        ++scanned;
        EXPECT_EQ(x.name, d.recordName);
        EXPECT_EQ(x.molWeight, d.molWeight);
        EXPECT_EQ(Peaks(x.peaks, x.peaks + x.peakCount), d.peaks);
    });
    EXPECT_EQ(scanned, 1);
    EXPECT_EQ(s.skipped, 0);
}

// The expected values follow the text in each entry. Some show which source wins: "Synon: MW: 84"
// fills the weight and is dropped from the synonyms, as is the "$:00" line, leaving one true
// synonym. "Name:" beats COMPOUND_NAME even when it comes second, and the loser becomes a synonym.
// A comma is a decimal sign in a weight (175,7 gives 176) but a separator in a peak line (41,100).
INSTANTIATE_TEST_SUITE_P(
    Dialects, NistTextDialect,
    ::testing::Values(
        Dialect{"SpacePairsOnOneLine", "Name: A\nNum Peaks: 3\n41 100 43 50 57 999\n", "A", "", 0, 0, {}, kThree},
        Dialect{"TabPairsOneALine", "Name: A\nNum Peaks: 3\n41\t100\n43\t50\n57\t999\n", "A", "", 0, 0, {}, kThree},
        Dialect{"ColonPairs", "Name: A\nNum Peaks: 3\n41:100 43:50 57:999\n", "A", "", 0, 0, {}, kThree},
        Dialect{"ColonPairsApartBySemicolons", "Name: A\nNum Peaks: 3\n41:100; 43:50; 57:999;\n", "A", "", 0, 0, {}, kThree},
        Dialect{"CommaPairsOneALine", "Name: A\nNum Peaks: 3\n41,100\n43,50\n57,999\n", "A", "", 0, 0, {}, kThree},
        Dialect{"CommaPairsApartByBlanks", "Name: A\nNum Peaks: 3\n41,100 43,50 57,999\n", "A", "", 0, 0, {}, kThree},
        Dialect{"PairsSpanningLines", "Name: A\nNum Peaks: 3\n41\n100 43\n50\n57 999\n", "A", "", 0, 0, {}, kThree},
        Dialect{"DecimalPeaks", "Name: A\nNum Peaks: 2\n41.0391 12.5\n43.0547 1e+03\n", "A", "", 0, 0, {}, Peaks{{41.0391, 12.5}, {43.0547, 1000}}},
        Dialect{"KeysInAnyCaseAndOrder",
                "FORMULA: C4H10\nmw: 58\ncas#: 106-97-8\nNAME: Butane\nNUM PEAKS: 3\n41 100; 43 50; 57 999\n", "Butane", "C4H10", 58, 106978, {},
                kThree},
        Dialect{"KeysWithUnderscoresOrRunTogether", "Name: A\nCAS_NO: 71432\nNumPeaks: 3\n41 100; 43 50; 57 999\n", "A", "", 0, 71432, {}, kThree},
        Dialect{"DecimalCommaWeights", "Name: A\nMW: 175,7\nRI: 986,97\nNum Peaks: 3\n41 100; 43 50; 57 999\n", "A", "", 176, 0, {}, kThree},
        Dialect{"DecimalPointWeights", "Name: A\nMW: 175.301\nNum Peaks: 3\n41 100; 43 50; 57 999\n", "A", "", 175, 0, {}, kThree},
        Dialect{"SynonymsCarryingKeys",
                "Name: A\nSynon: $:00in-source\nSynon: MW: 84\nSynon: Formula: C6H12\nSynon: CAS#: 108-87-2\nSynon: Cyclohexane, methyl-\n"
                "Num Peaks: 3\n41 100; 43 50; 57 999\n",
                "A", "C6H12", 84, 108872, {"Cyclohexane, methyl-"}, kThree},
        Dialect{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBFName: A\r\nNum Peaks: 3\r\n41 100\r\n43 50\r\n57 999\r\n", "A", "", 0, 0, {}, kThree},
        Dialect{"AnnotatedPeaks", "Name: A\nNum Peaks: 3\n41 100 \"C3H5+\"\n43 50 \"?\"\n57 999 \"C4H9+ 2/3\"\n", "A", "", 0, 0, {}, kThree},
        Dialect{"CrAloneLineEnds", "Name: A\rMW: 58\rNum Peaks: 3\r41 100\r43 50\r57 999\r\r", "A", "", 58, 0, {}, kThree},
        Dialect{"CrAloneAndAnEndOfFileMark", "Name: A\rNum Peaks: 3\r41 100; 43 50\r57 999\r\x1A", "A", "", 0, 0, {}, kThree},
        // What a spectral-similarity pipeline writes by default: the name under COMPOUND_NAME, tab pairs.
        Dialect{"CompoundName",
                "COMPOUND_NAME: A\nPRECURSOR_MZ: 184.0\nSMILES: CC(=O)NP(=O)(OC)SC\nFORMULA: C4H10NO3PS\nNUM PEAKS: 3\n"
                "41\t100\n43\t50\t\"b2: 43.1\"\n57\t999\n",
                "A", "C4H10NO3PS", 0, 0, {}, kThree},
        Dialect{"CompoundNamePairsPaddedWithBlanks", "COMPOUND_NAME: A\nNUM PEAKS: 3\n41          100\n43          50\n57          999\n", "A", "",
                0, 0, {}, kThree},
        // Its MassBank style: the name, every further one a synonym, and the formula under CH$ keys.
        Dialect{"MassBankKeys", "CH$NAME: A\nCH$NAME: Another name\nCH$FORMULA: C4H10\nNUM PEAKS: 3\n41\t100\n43\t50\n57\t999\n", "A", "C4H10",
                0, 0, {"Another name"}, kThree},
        Dialect{"NameBesideCompoundName", "COMPOUND_NAME: B\nName: A\nNum Peaks: 3\n41 100; 43 50; 57 999\n", "A", "", 0, 0, {"B"}, kThree},
        // NIST-style EI exports with structure keys between the count and the peaks.
        Dialect{"FieldsBetweenTheCountAndThePeaks",
                "NAME: A\nFORMULA: H2O\nMW: 18\nCOMMENTS: RI=1500\nNUM PEAKS: 3\nSTDINCHI: InChI=1S/H2O/h1H2\nSTDINCHIKEY: XLYOFNOQVPJJNP-UHFFFAOYSA-N\n"
                "SMILES: O\n41 100\n43 50\n57 999\n",
                "A", "H2O", 18, 0, {}, kThree},
        // Golm's: the weight as NOMINAL_MASS; "MW:" wins where both are stated.
        Dialect{"NominalMass", "Name: A\nFormula: C4H10\nNOMINAL_MASS: 58\nNum Peaks: 3\n41 100; 43 50; 57 999\n", "A", "C4H10", 58, 0, {}, kThree},
        Dialect{"NominalMassBesideMw", "Name: A\nNOMINAL_MASS: 58\nMW: 59\nNum Peaks: 3\n41 100; 43 50; 57 999\n", "A", "", 59, 0, {}, kThree}),
    [](const auto& i) { return std::string(i.param.name); });

// Records one after another without blank lines, and the ones that truly cannot be read, each told
// with its line and why.
TEST(NistText, TellsEachSkippedRecordWithItsLineAndWhy) {
    const std::string text =
        "Name: First\nNum Peaks: 1\n41 100\n"
        "Name: No count\nMW: 12\n"
        "Name: Second\nNum Peaks: 2\n41 100\n43 5\n"
        "Name: Too few\nNum Peaks: 3\n41 100\n\n"
        "Num Peaks: 1\n41 100\n\n"
        "Name: Third\nNum Peaks: 1\n41 100\n"
        "Name: Counted twice\nNum Peaks: 1\nSMILES: C\nNum Peaks: 1\n41 100\n";
    std::vector<std::pair<long long, std::string>> told;
    NistTextReading how;
    // Called for each skipped record with a line number and a reason, where the statistics keep
    // just the first problem as text.
    how.skipped = [&](long long line, const std::string& why) { told.emplace_back(line, why); };
    std::vector<std::string> names;
    const NistTextStats stats = parseNistText(text, [&](const NistTextRecordView& r) { names.emplace_back(r.name); }, how);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Third"}));
    // Matches the four entries told below. The peak line left over after the second count must not
    // be reported as a fifth.
    EXPECT_EQ(stats.skipped, 4);
    EXPECT_EQ(told, (std::vector<std::pair<long long, std::string>>{{4, "a record without \"Num Peaks\""},
                                                                    {10, "1 of 3 peaks"},
                                                                    {14, "a record without a name"},
                                                                    {23, "a second \"Num Peaks\""}}));
}

// Records with fields after their count, as NIST-style EI exports with retention indices write
// them, read whole: none skipped, none counted twice. So is a field among peaks still to come.
TEST(NistText, ReadsFieldsAfterTheCountAsFieldsOfTheRecord) {
    // Five peaks, interrupted by fields twice: before the first and between the second and third.
    // The lines after the key carry on the same count, 2 + 2 + 1.
    const std::string water =
        "NAME: Water\nFORMULA: H2O\nMW: 18\nCOMMENTS: \"SemiStdNP=1500\"\nNUM PEAKS: 5\n"
        "STDINCHI: InChI=1S/H2O/h1H2\nSMILES: O\n16 9; 17 212\nSTDINCHIKEY: XLYOFNOQVPJJNP-UHFFFAOYSA-N\n18 999 19 5\n20 3\n";
    std::vector<std::string> told;
    NistTextReading how;
    how.skipped = [&](long long line, const std::string& why) { told.push_back(std::to_string(line) + ": " + why); };
    std::vector<NistTextRecord> records;
    const NistTextStats stats = parseNistText(water + "\n" + water, [&](const NistTextRecordView& r) { records.push_back(NistTextRecord::from(r)); }, how);
    EXPECT_EQ(stats.records, 2);
    EXPECT_EQ(stats.skipped, 0);
    // The streamed told[0] is evaluated only when the check fails, and then the vector has a first
    // element.
    EXPECT_TRUE(told.empty()) << told[0];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, "Water");
    EXPECT_EQ(records[1].molWeight, 18);
    EXPECT_EQ(records[1].peaks, (Peaks{{16, 9}, {17, 212}, {18, 999}, {19, 5}, {20, 3}}));
}

// A record that states no weight takes the one stated under another key, else its formula's, as
// the reading's `formulaWeight` gives it of the whole formula; one with neither has none.
TEST(NistText, ARecordWithoutAWeightTakesItsFormulasWhenAsked) {
    const std::string longFormula = "C102H151N29O32S2FeClBrI";   // longer than a library keeps
    const struct {
        const char* name;
        std::string fields;
        std::int32_t weight;
        std::string asked;   // the formula the reading was asked about; "" none
    } cases[] = {
        {"a weight", "Formula: C12H10\nMW: 155\n", 155, ""},
        {"a nominal mass", "Formula: C12H10\nNOMINAL_MASS: 156\n", 156, ""},
        {"a formula alone", "Formula: C12H10\n", 154, "C12H10"},
        {"a weight of 0 and a formula", "MW: 0\nFormula: C12H10\n", 154, "C12H10"},
        {"a long formula, asked about whole", "Formula: " + longFormula + "\n", 154, longFormula},
        {"a formula the reading cannot weigh", "Formula: Xx\n", 0, "Xx"},
        {"neither", "Comment: none\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty again for each case, so an expected "" also checks that the callback was not
        // called where a weight was stated.
        std::string asked;
        NistTextReading how;
        // Answers 154 for anything but "Xx", whatever the formula really weighs. The stated
        // weights in the cases are 155 and 156, so the result tells which source was used. A
        // return of 0 means the formula cannot be weighed.
        how.formulaWeight = [&](std::string_view formula) -> std::int32_t {
            asked = formula;
            return formula == "Xx" ? 0 : 154;
        };
        // No case expects -1, so a record that never reached the callback fails the check instead
        // of passing as weight 0.
        std::int32_t weight = -1;
        parseNistText("Name: A\n" + c.fields + "Num Peaks: 1\n41 100\n", [&](const NistTextRecordView& r) { weight = r.molWeight; }, how);
        EXPECT_EQ(weight, c.weight);
        EXPECT_EQ(asked, c.asked);
    }
}
