// The NIST text engine when memory runs out: every allocation of an attach failing in turn, a part
// too large to index, and more parts than an index can name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nistsearch/MspFolderEngine.h"
#include "platform/testing/AllocationWatch.h"
#include "platform/testing/TestSupport.h"

namespace {

std::vector<NistTextRecord> records(int count) {
    std::vector<NistTextRecord> out;
    for (int k = 1; k <= count; ++k) {
        NistTextRecord r;
        r.name = "Compound " + std::to_string(k);
        r.formula = 'C' + std::to_string(k);
        r.molWeight = 14 * k + 2;
        for (int j = 0; j < 20; ++j) r.peaks.emplace_back(14 * (k + j) + 1, 999.0 / (j + 1) + k);
        out.push_back(std::move(r));
    }
    return out;
}

// A library file whose records take exactly `bytes` bytes after its header: as many records as
// fit, the first given a comment long enough to fill the rest.
std::string libraryOfTextBytes(std::size_t bytes) {
    constexpr std::size_t kCommentLine = 10;  // "Comment: " and the line's end
    std::vector<NistTextRecord> all = records(static_cast<int>(bytes / 100));
    const std::size_t first = formatNistRecord(all[0]).size() + kCommentLine + 1;
    std::string rest;
    for (std::size_t k = 1; k < all.size(); ++k) {
        const std::string next = formatNistRecord(all[k]);
        if (first + rest.size() + next.size() > bytes) break;
        rest += next;
    }
    all[0].comment.assign(bytes - rest.size() - formatNistRecord(all[0]).size() - kCommentLine, 'x');
    return std::string(kNistLibraryHeader) + formatNistRecord(all[0]) + rest;
}

std::vector<std::string>* g_told = nullptr;

// An attach of the main library in `folder` (and an absent replicate), with its messages kept.
struct Attach {
    NistSearchRequest q{};
    std::string folders;
    std::uint8_t types[3] = {1, 4, 0};
    std::vector<std::string> told;

    explicit Attach(const std::string& folder) : folders(folder + "\r" + folder + "/none") {
        q.libraryCount = 2;
        q.libraryFolders = folders.data();
        q.libraryTypes = types;
        q.messageCallback = [](std::int32_t* m) {
            if (g_told) g_told->emplace_back(reinterpret_cast<const char*>(m + 1));
        };
    }
    std::int32_t run(MspFolderEngine& engine) {
        g_told = &told;
        engine.run(NistOp::Attach, q);
        g_told = nullptr;
        return q.resultCode;
    }
};

}  // namespace

// Each allocation of an attach on the thread that attaches (which reads and indexes parts too)
// fails in turn: the attach fails with a code, nothing of it stays attached, nothing leaks, and the
// next attach reads every entry. A failure while a part is read is told as a library too large to
// index.
TEST(MspEngineMemory, EveryAllocationOfAnAttachMayFailAndTheNextAttachWorks) {
    kestrum_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("lib") + "/NIST.DB", records(60), error)) << error;
    for (const std::size_t bytesPerPart : {std::size_t{1} << 20, std::size_t{700}}) {
        SCOPED_TRACE("parts of " + std::to_string(bytesPerPart) + " bytes");
        MspFolderEngine engine(bytesPerPart);
        bool tooLarge = false;
        std::size_t n = 0;
        for (;; ++n) {
            Attach a(dir.file("lib"));
            bool failed = false;
            std::int32_t code = 0;
            {
                kestrum_test::AllocationFailure fail(n);
                code = a.run(engine);
                failed = fail.failed();
            }
            if (!failed) {
                EXPECT_EQ(code, 0);
                break;
            }
            EXPECT_NE(code, 0) << "allocation " << n;
            EXPECT_EQ(engine.attachedEntries(), 0) << "allocation " << n;
            for (const std::string& t : a.told) tooLarge = tooLarge || t == dir.file("lib") + "/NIST.DB: too large to index";
            Attach again(dir.file("lib"));
            ASSERT_EQ(again.run(engine), 0) << "after allocation " << n;
            EXPECT_EQ(engine.attachedEntries(), 60) << "after allocation " << n;
        }
        EXPECT_GT(n, 10u);
        EXPECT_TRUE(tooLarge);
    }
}

// An entry names its part in 16 bits: a library cut into more parts than that is refused as too
// large to index rather than its entries pointing into the wrong parts.
TEST(MspEngineMemory, MoreThan65535PartsAreRefused) {
    kestrum_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeNistLibrary(dir.mkdir("lib") + "/NIST.DB", records(400), error)) << error;
    // Parts of a byte: most hold no record; the file has more bytes than an index can name parts.
    MspFolderEngine engine(1, std::size_t{1} << 24);
    Attach a(dir.file("lib"));
    EXPECT_EQ(a.run(engine), MspFolderEngine::kBadLibrary);
    EXPECT_EQ(engine.attachedEntries(), 0);
    ASSERT_FALSE(a.told.empty());
    EXPECT_EQ(a.told.back(), dir.file("lib") + "/NIST.DB: too large to index");
    // Cut into fewer, the same library attaches.
    MspFolderEngine fewer(1, 4096);
    Attach b(dir.file("lib"));
    EXPECT_EQ(b.run(fewer), 0);
    EXPECT_EQ(fewer.attachedEntries(), 400);
}

// The most parts an index can name is 65,535. A library that would take more is refused as soon as
// it is cut, before any part of it is read and indexed.
TEST(MspEngineMemory, PartsPastTheMostAreRefusedBeforeAnyIsRead) {
    kestrum_test::TempDir dir;
    const struct {
        const char* name;
        std::size_t parts;
        std::int32_t code;
        std::size_t read;
    } cases[] = {
        {"most", 65535, 0, 65535},
        {"one more", 65536, MspFolderEngine::kBadLibrary, 0},
    };
    for (const auto& c : cases) {
        const std::string library = dir.write(std::string(c.name) + "/NIST.DB", libraryOfTextBytes(c.parts));
        ASSERT_EQ(std::filesystem::file_size(library), kNistLibraryHeader.size() + c.parts) << c.name;
        MspFolderEngine engine(1, std::size_t{1} << 24);  // a part a byte
        Attach a(dir.file(c.name));
        EXPECT_EQ(a.run(engine), c.code) << c.name;
        EXPECT_EQ(engine.partsRead(), c.read) << c.name;
        ASSERT_FALSE(a.told.empty()) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(a.told, std::vector<std::string>{library + ": too large to index"}) << c.name;
            EXPECT_EQ(engine.attachedEntries(), 0) << c.name;
        } else {
            EXPECT_EQ(engine.attachedEntries(), MspFolderEngine().entryCount(dir.file(c.name).c_str())) << c.name;
            EXPECT_GT(engine.attachedEntries(), 100) << c.name;
        }
    }
}
