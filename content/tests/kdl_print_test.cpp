/*
 * Checks that strings are quoted only where a bare word would read differently, and that the
 * canonical form is fixed.
 */
#include "content/format/kdl_print.h"

#include <gtest/gtest.h>

using namespace qm::content::kdl;

TEST(KdlPrint, StringsAreBareOnlyWhenTheyReadBack)
{
    // What looks like a number or a keyword needs quotes: .5 gets them, while .md and a lone minus
    // do not.
    const struct {
        std::string_view text;
        std::string_view printed;
    } cases[] = {
        { "plain", "plain" },
        { "", "\"\"" },
        { "two words", "\"two words\"" },
        { "true", "\"true\"" },
        { "-inf", "\"-inf\"" },
        { "1a", "\"1a\"" },
        { "-1a", "\"-1a\"" },
        { ".5", "\".5\"" },
        { "-.5", "\"-.5\"" },
        { "-", "-" },
        { ".md", ".md" },
        { "a=b", "\"a=b\"" },
        { "line\nfeed\r\x7f", "\"line\\nfeed\\r\\u{7f}\"" },
        { "\xE2\x80\xA8", "\"\\u{2028}\"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_string(c.text), c.printed) << c.text;
        // Whatever is printed must parse back to the same text.
        const std::string text = "n " + format_string(c.text);
        const auto document = parse(text);
        ASSERT_TRUE(document) << c.printed;
        EXPECT_EQ(std::get<std::string_view>(document->nodes().at(0).entries().at(0).data()), c.text);
    }
}

TEST(KdlPrint, CanonicalFormSortsPropertiesAndKeepsTheLastOfEach)
{
    const auto document = parse("(t)n z=1 \"b\" a=2 z=(u8)3 0x1F {\n  /-gone\n  c; d {}\n}\nempty {}\n");
    ASSERT_TRUE(document);
    // Arguments come first in their order, then properties by name. The later z wins with its
    // type, 0x1F prints as 31, and empty blocks vanish.
    EXPECT_EQ(print_canonical(*document), "(t)n b 31 a=2 z=(u8)3 {\n    c\n    d\n}\nempty\n");
    EXPECT_EQ(print_canonical(Document {}), "\n");
}
