// The JSON and JUnit writers over a record whose texts hold every character
// that a careless writer gets wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "text/utf8_text.h"
#include "verdict/expect.h"
#include "verdict/junit_xml.h"
#include "verdict/measurement.h"
#include "verdict/result_json.h"
#include "verdict/run_record.h"

namespace {

const std::string kLineSeparator = "\xE2\x80\xA8";  // U+2028
// U+FFFE is well-formed UTF-8, so the JSON keeps it; the XML has to replace it.
const std::string kNonCharFFFE = "\xEF\xBF\xBE";
// U+FFFD, which stands in for the stray byte in both formats and for U+FFFE in the XML.
const std::string kReplacement = "\xEF\xBF\xBD";
// A serial number from a drive: a tab, markup characters, quotes, U+2028,
// U+FFFE, a dot and a stray byte.
const std::string kSn = "QX\t<7>\"&'" + kLineSeparator + kNonCharFFFE + ".D7\x80";

RunRecord troublesome_record() {
    RunRecord record;
    record.station = "线体<1> & \"A\"";
    record.transport.kind = "pcan";
    record.transport.channel = 1;
    record.transport.bitrate = 1000000;
    record.unit_sn = kSn;
    record.unit_version = "V1.0\t<b>";
    record.script_path = "tests/a&b.txt";
    record.end = record.start;
    record.outcome = Outcome::fail;
    record.exit_status = 1;
    // The run's error is that of step 2 with the line number put before it, so a search can tell
    // the two apart.
    record.error = "第 2 行：检查未通过：sn = " + kSn;

    Step read;
    read.line = 1;
    read.command = "sn";
    read.outcome = Outcome::pass;
    read.start = record.start;
    read.values.push_back({text_measurement("sn", kSn), std::nullopt, false});
    record.steps.push_back(read);

    Step check;
    check.line = 2;
    check.command = "expect sn ~ \"QX*<?>\"";
    check.outcome = Outcome::fail;
    check.start = record.start;
    // The expectation is parsed from the step's own command, so the pattern checked in the JSON is
    // what the parser took from between the quotes. The position after it has no expectation.
    check.values.push_back({text_measurement("sn", kSn), parse_expectation(check.command), false});
    check.values.push_back({number_measurement("position_mm", 0.1), std::nullopt, false});
    check.error = "检查未通过：sn = " + kSn;
    record.steps.push_back(check);
    record.files.push_back({"trace", "/data/t<&>.asc", "t<&>.asc"});
    return record;
}

TEST(ResultJson, ReadsBackEveryTextWithInvalidBytesReplaced) {
    const RunRecord record = troublesome_record();
    // parse throws on broken syntax and on invalid UTF-8, so a stray byte or an unescaped quote
    // fails the test before any value is compared.
    const nlohmann::json json = nlohmann::json::parse(result_json(record));
    // Only the last byte differs from kSn: \x80 starts no UTF-8 sequence and becomes U+FFFD.
    const std::string sn = "QX\t<7>\"&'" + kLineSeparator + kNonCharFFFE + ".D7" + kReplacement;
    EXPECT_EQ(json["format"], "qxd7_demo.result/1");
    EXPECT_EQ(json["station"], record.station);
    EXPECT_EQ(json["dut"]["sn"], sn);
    EXPECT_EQ(json["dut"]["version"], "V1.0\t<b>");
    EXPECT_EQ(json["script"]["path"], "tests/a&b.txt");
    EXPECT_EQ(json["script"]["sha256"], nullptr);
    EXPECT_EQ(json["outcome"], "FAIL");
    EXPECT_EQ(json["error"], "第 2 行：检查未通过：sn = " + sn);
    ASSERT_EQ(json["steps"].size(), 2u);
    EXPECT_EQ(json["steps"][1]["command"], "expect sn ~ \"QX*<?>\"");
    EXPECT_EQ(json["steps"][1]["measurements"][0]["pattern"], "QX*<?>");
    EXPECT_EQ(json["steps"][1]["measurements"][0]["outcome"], "FAIL");
    // Compared as a double, so the number must be written with enough digits to read back as
    // exactly 0.1.
    EXPECT_EQ(json["steps"][1]["measurements"][1]["value"], 0.1);
    EXPECT_EQ(json["files"][0]["path"], "/data/t<&>.asc");
    EXPECT_EQ(json["files"][0]["given"], "t<&>.asc");
}

TEST(JunitXml, EscapesEveryTextForItsPlace) {
    const std::string xml = junit_xml(troublesome_record(), "a&b.txt");
    // In an attribute the tab has to be &#9;, since an XML parser turns a literal tab there into a
    // space. U+2028 is allowed in XML and stays.
    const std::string sn_attribute =
        "QX&#9;&lt;7&gt;&quot;&amp;&apos;" + kLineSeparator + kReplacement + ".D7" + kReplacement;
    // In element text a literal tab survives parsing, so here it is left as it is.
    const std::string sn_text = "QX\t&lt;7&gt;&quot;&amp;&apos;" + kLineSeparator + kReplacement + ".D7" + kReplacement;
    EXPECT_NE(xml.find("name=\"a&amp;b.txt\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<property name=\"station\" value=\"线体&lt;1&gt; &amp; &quot;A&quot;\"/>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<property name=\"dut.sn\" value=\"" + sn_attribute + "\"/>"), std::string::npos) << xml;
    // The number in brackets is the step's line in the script.
    EXPECT_NE(xml.find("name=\"[2] expect sn ~ &quot;QX*&lt;?&gt;&quot;\""), std::string::npos) << xml;
    // The search runs from the ">" of the start tag to the end tag, so the step's error must be
    // the whole text of the element, without the line prefix of the run's error.
    EXPECT_NE(xml.find(">检查未通过：sn = " + sn_text + "</failure>"), std::string::npos) << xml;
    // XML 1.0 holds no U+FFFE and no invalid UTF-8.
    EXPECT_EQ(xml.find(kNonCharFFFE), std::string::npos);
    // Covers the whole document, not just the texts searched for above: valid_utf8 must find
    // nothing to change.
    EXPECT_EQ(valid_utf8(xml), xml);
}

}  // namespace
