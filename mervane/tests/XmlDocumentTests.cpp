// The element walk's texts: the UTF-8 text of an element is its wide text, one text child or many.
#include <gtest/gtest.h>

#include "mervane/ABString.h"
#include "mervane/XmlDocument.h"

TEST(XmlDocument, GivesAnElementsTextAsUtf8) {
    XmlDocument doc;
    ASSERT_TRUE(doc.Load("<R><One>caf\xC3\xA9</One><Mixed>a<b>c</b>&amp;d<!-- x --></Mixed><Empty/></R>"));
    const XmlElement root = doc.Root();
    for (const char* name : {"One", "Mixed", "Empty", "Missing"}) {
        const XmlElement e = root.FirstChild(name);
        EXPECT_EQ(e.TextUtf8(), ABWideToUtf8(e.Text())) << name;
    }
    EXPECT_EQ(root.FirstChild("One").TextUtf8(), "caf\xC3\xA9");
    EXPECT_EQ(root.FirstChild("Mixed").TextUtf8(), "ac&d");
    EXPECT_EQ(root.TextUtf8(), "caf\xC3\xA9" "ac&d");
}
