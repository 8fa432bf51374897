// The one text layer of the written formats: UTF-8 walking and the escapers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/escaped_text.h"
#include "text/utf8_text.h"

namespace {

// Three bytes that form one valid character; all four escapers must pass it through whole.
const std::string kLineSeparator = "\xE2\x80\xA8";  // U+2028
const std::string kNonCharFFFE = "\xEF\xBF\xBE";
const std::string kNonCharFFFF = "\xEF\xBF\xBF";
const std::string kReplacement = "\xEF\xBF\xBD";

// One input and what json_string, xml_attribute, xml_text and markup_text make of it, in that
// order. The json value includes its enclosing quotes.
struct EscapeCase {
    std::string input;
    std::string json;
    std::string attribute;
    std::string text;
    std::string markup;
};

// The escapers differ by what a reader of the format would lose. An XML parser turns a raw tab or
// line break in an attribute into a space, so these become references there, while element text
// keeps tab and newline. A raw carriage return would be read as a newline, so xml_text escapes it
// too. U+0001 has no XML 1.0 form at all and becomes a space.
TEST(EscapedText, EveryEscaperOverTheTroublesomeCharacters) {
    const std::vector<EscapeCase> cases = {
        {"a\tb", "\"a\\u0009b\"", "a&#9;b", "a\tb", "a\tb"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "say &quot;hi&quot;", "say &quot;hi&quot;", "say \"hi\""},
        {"1<2", "\"1<2\"", "1&lt;2", "1&lt;2", "1&lt;2"},
        {"a&b", "\"a&b\"", "a&amp;b", "a&amp;b", "a&amp;b"},
        {"it's", "\"it's\"", "it&apos;s", "it&apos;s", "it's"},
        {"a\\b", "\"a\\\\b\"", "a\\b", "a\\b", "a\\b"},
        {"l1\nl2\r", "\"l1\\u000al2\\u000d\"", "l1&#10;l2&#13;", "l1\nl2&#13;", "l1\nl2\r"},
        {"\x01x", "\"\\u0001x\"", " x", " x", "\x01x"},
        {"p" + kLineSeparator + "q", "\"p" + kLineSeparator + "q\"", "p" + kLineSeparator + "q",
         "p" + kLineSeparator + "q", "p" + kLineSeparator + "q"},
        // XML 1.0 cannot hold U+FFFE and U+FFFF; JSON can.
        {kNonCharFFFE + kNonCharFFFF, "\"" + kNonCharFFFE + kNonCharFFFF + "\"", kReplacement + kReplacement,
         kReplacement + kReplacement, kNonCharFFFE + kNonCharFFFF},
        // Invalid bytes: a stray continuation byte, a cut sequence, an overlong slash.
        {"\x80|\xE4\xB8|\xC0\xAF", "\"" + kReplacement + "|" + kReplacement + kReplacement + "|" + kReplacement +
                                        kReplacement + "\"",
         kReplacement + "|" + kReplacement + kReplacement + "|" + kReplacement + kReplacement,
         kReplacement + "|" + kReplacement + kReplacement + "|" + kReplacement + kReplacement,
         "\x80|\xE4\xB8|\xC0\xAF"},
        {"伺服驱动器", "\"伺服驱动器\"", "伺服驱动器", "伺服驱动器", "伺服驱动器"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(json_string(c.input), c.json);
        EXPECT_EQ(xml_attribute(c.input), c.attribute);
        EXPECT_EQ(xml_text(c.input), c.text);
        // Only < and & change here; control characters and even invalid bytes pass through
        // untouched, unlike in the other three.
        EXPECT_EQ(markup_text(c.input), c.markup);
    }
}

TEST(Utf8Text, SequencesAndCharacters) {
    struct Case {
        std::string text;
        std::vector<std::string> characters;
        std::string valid;
    };
    // An undecodable sequence counts byte by byte: F4 90 80 80 gives four characters and four
    // replacements, not one. The characters keep the raw bytes, so joined together they give back
    // the input; only the valid form substitutes.
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"QX-D7", {"Q", "X", "-", "D", "7"}, "QX-D7"},
        {"Q中7", {"Q", "中", "7"}, "Q中7"},
        {"\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}, "\xF0\x9F\x98\x80"},
        // A surrogate, a code point past U+10FFFF, a lead byte at the end.
        {"\xED\xA0\x80", {"\xED", "\xA0", "\x80"}, kReplacement + kReplacement + kReplacement},
        {"\xF4\x90\x80\x80", {"\xF4", "\x90", "\x80", "\x80"},
         kReplacement + kReplacement + kReplacement + kReplacement},
        {"a\xE4", {"a", "\xE4"}, "a" + kReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_characters(c.text), c.characters);
        EXPECT_EQ(valid_utf8(c.text), c.valid);
    }
}

}  // namespace
