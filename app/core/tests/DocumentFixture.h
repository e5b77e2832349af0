#pragma once
// The document tests' fixture: a document over an in-memory reader, with an in-memory profile and a
// recording UI so no test touches the user's settings or raises a box.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/CKestrum32Doc.h"
#include "app/core/tests/FakeReader.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

class DocumentFixture : public ::testing::Test {
protected:
    platform::ScopedMemoryProfile profile;
    platform::ScopedRecordingUi ui;
    FakeHost host;

    /// A document over `scans`, of which those numbered in `lost` lost their peaks (as a cut run's).
    std::unique_ptr<CKestrum32Doc> open(std::vector<FakeScan> scans, std::vector<int> lost = {}) {
        auto doc = std::make_unique<CKestrum32Doc>();
        doc->SetHost(&host);
        auto reader = std::make_unique<FakeReader>(std::move(scans));
        reader->lostScans = std::move(lost);
        EXPECT_TRUE(doc->OpenReader(std::move(reader)));
        return doc;
    }
};
