/*
 * Turns raw bytes into text that can be placed in JSON, XML, HTML or CSV output. The JSON and XML
 * paths first pass their input through valid_utf8, so the loops after it meet only well-formed
 * sequences and may work byte by byte; the HTML and CSV paths escape the text as given. XML
 * attributes and element text share one loop, told apart by a flag.
 */
#include "text/escaped_text.h"

#include <cstdio>

#include "text/utf8_text.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The reference of a character that starts markup (&, <, >); nullptr for any other.
const char* markup_reference(char c) {
    return c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
}

std::string xml_escaped(const std::string& bytes, bool attribute) {
    const std::string text = valid_utf8(bytes);
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // In an attribute a parser would turn a raw line break or tab into a blank, hence the
        // references further down; element text has no such rule.
        if (!attribute && (c == '\n' || c == '\t')) {
            out += c;
            continue;
        }
        if (const char* reference = markup_reference(c)) {
            out += reference;
            continue;
        }
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\t':
            out += "&#9;";
            break;
        // A reference in element text too, because an XML parser reads a raw CR, or CR LF, as a
        // single LF.
        case '\r':
            out += "&#13;";
            break;
        default:
            // Bytes of multi-byte characters are 0x80 and up; without the unsigned cast they would
            // be negative where char is signed, and land here.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += ' ';
            } else if (text.compare(at, 2, "\xEF\xBF") == 0 && at + 2 < text.size() &&
                       (text[at + 2] == '\xBE' || text[at + 2] == '\xBF')) {
                out += kReplacement;  // U+FFFE, U+FFFF
                // Two bytes here and one by the loop pass the three-byte sequence: found at 5, the
                // loop goes on at 8.
                at += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

}  // namespace

std::string json_string(const std::string& bytes) {
    std::string out = "\"";
    for (char c : valid_utf8(bytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_string_or_null(const std::optional<std::string>& text) {
    return text ? json_string(*text) : "null";
}

std::string xml_attribute(const std::string& bytes) {
    return xml_escaped(bytes, true);
}

std::string xml_text(const std::string& bytes) {
    return xml_escaped(bytes, false);
}

std::string markup_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (const char* reference = markup_reference(c)) {
            out += reference;
        } else {
            out += c;
        }
    }
    return out;
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // Inside a quoted field a quote is doubled: a"b comes out as "a""b".
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + "\"";
}
