#include <gtest/gtest.h>

#include "platform/Ui.h"
#include "platform/testing/TestSupport.h"
#include "spectra/HP_LIBRARY.h"
#include "spectra/testing/ChemStationLibraryBuilder.h"

using spectra_testing::ChemStationLibraryBuilder;
using spectra_testing::LibraryFiles;

namespace {

// A read error names the library file and the byte at which its record ran out or broke, so a user
// can tell a damaged library from a program fault.
TEST(HpLibraryReadErrors, SayWhichFileAndByte) {
    ChemStationLibraryBuilder builder;
    for (const auto& e : ChemStationLibraryBuilder::generate(3, 5)) builder.add(e);
    LibraryFiles files = builder.build();
    // The second entry's header record begins past the header file's last byte.
    const std::size_t headerSize = files.files.at("header").size();
    auto& index = files.files.at("header.ind");
    const std::uint32_t beyond = static_cast<std::uint32_t>(headerSize + 100);
    for (int i = 0; i < 4; ++i) index.at(12 + i) = static_cast<std::uint8_t>(beyond >> (24 - 8 * i));
    // The third entry's header record is said to lie at position 0, which no record can.
    for (int i = 0; i < 4; ++i) index.at(16 + i) = 0;

    kestrum_test::TempDir dir;
    files.writeTo(dir.str());
    platform::ScopedRecordingUi ui;
    HP_LIBRARY lib(dir.str());
    ASSERT_EQ(lib.errorFlag, 0);

    struct Case { const char* name; int entry; std::string file; std::string byte; };
    const Case cases[] = {
        {"a record past the end", 2, "header", "at byte " + std::to_string(beyond - 1) + " of "},
        {"a position of 0", 3, "header.ind", "at byte 16 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->messages.clear();
        lib.SelectEntry(c.entry);
        EXPECT_EQ(lib.ReadHeaderRecord(0), -1);
        ASSERT_FALSE(ui->messages.empty());
        const std::string text = ui->messages.back().text;
        EXPECT_EQ(ui->messages.back().caption, "Read Error");
        EXPECT_EQ(text.rfind("Unable to open file", 0), 0u) << text;
        EXPECT_NE(text.find(c.byte), std::string::npos) << text;
        EXPECT_NE(text.find(c.file), std::string::npos) << text;
    }
}

}  // namespace
