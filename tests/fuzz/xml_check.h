#pragma once

// A small check that a text is a well-formed XML document, enough for the
// files this program writes: an optional declaration, comments, one root
// element, elements with quoted attributes (each name once), the five named
// entities and character references, and only characters XML allows, as
// well-formed UTF-8. No DOCTYPE, CDATA or processing instructions besides
// the declaration.

#include <cstdint>
#include <set>
#include <string>

namespace qxd7_fuzz {

namespace xml_detail {

// Whether a code point is an XML 1.0 Char.
inline bool allowed(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    std::string document() {
        if (!characters_allowed()) {
            return error_;
        }
        if (starts("<?xml")) {
            const std::size_t end = text_.find("?>", at_);
            if (end == std::string::npos) {
                return "an unclosed declaration";
            }
            at_ = end + 2;
        }
        misc();
        if (!starts("<") || !element()) {
            return error_.empty() ? "no root element" : error_;
        }
        misc();
        if (!error_.empty()) {
            return error_;
        }
        return at_ == text_.size() ? "" : "content after the root element at byte " + std::to_string(at_);
    }

private:
    bool fail(const std::string& why) {
        if (error_.empty()) {
            error_ = why + " at byte " + std::to_string(at_);
        }
        return false;
    }

    bool starts(const char* prefix) const { return text_.compare(at_, std::char_traits<char>::length(prefix), prefix) == 0; }

    // Decodes the whole text once: well-formed UTF-8 of allowed characters.
    bool characters_allowed() {
        for (std::size_t i = 0; i < text_.size();) {
            const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[k]); };
            const unsigned lead = byte(i);
            std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
            if (length == 0 || i + length > text_.size()) {
                at_ = i;
                return fail("not UTF-8");
            }
            std::uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) {
                if ((byte(i + k) & 0xC0) != 0x80) {
                    at_ = i;
                    return fail("not UTF-8");
                }
                code = (code << 6) | (byte(i + k) & 0x3Fu);
            }
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if ((length > 1 && code < least[length]) || !allowed(code)) {
                at_ = i;
                return fail("a character XML does not allow");
            }
            i += length;
        }
        return true;
    }

    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                      text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Blanks and comments between the parts of the document.
    void misc() {
        for (;;) {
            blanks();
            if (!starts("<!--")) {
                return;
            }
            if (!comment()) {
                return;
            }
        }
    }

    bool comment() {
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string::npos) {
            return fail("an unclosed comment");
        }
        if (text_.substr(at_ + 4, end - at_ - 4).find("--") != std::string::npos) {
            return fail("-- inside a comment");
        }
        at_ = end + 3;
        return true;
    }

    static bool name_start(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               static_cast<unsigned char>(c) >= 0x80;
    }

    std::string name() {
        const std::size_t start = at_;
        if (at_ < text_.size() && name_start(text_[at_])) {
            ++at_;
            while (at_ < text_.size() && (name_start(text_[at_]) || (text_[at_] >= '0' && text_[at_] <= '9') ||
                                          text_[at_] == '-' || text_[at_] == '.')) {
                ++at_;
            }
        }
        return text_.substr(start, at_ - start);
    }

    // An entity or character reference at '&'.
    bool reference() {
        const std::size_t end = text_.find(';', at_);
        if (end == std::string::npos) {
            return fail("a bare &");
        }
        const std::string body = text_.substr(at_ + 1, end - at_ - 1);
        static const std::set<std::string> named{"amp", "lt", "gt", "quot", "apos"};
        if (named.count(body) == 0) {
            const bool hex = body.size() > 2 && body[0] == '#' && body[1] == 'x';
            const std::string digits = body.size() > 1 && body[0] == '#' ? body.substr(hex ? 2 : 1) : "";
            if (digits.empty() || digits.size() > 8 ||
                digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos ||
                !allowed(static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)))) {
                return fail("a bad reference &" + body + ";");
            }
        }
        at_ = end + 1;
        return true;
    }

    // Text up to the next '<' (or, in an attribute value, the closing quote).
    bool text(char until) {
        while (at_ < text_.size() && text_[at_] != until && text_[at_] != '<') {
            if (text_[at_] == '&') {
                if (!reference()) {
                    return false;
                }
            } else {
                ++at_;
            }
        }
        return true;
    }

    bool element() {
        ++at_;  // '<'
        const std::string tag = name();
        if (tag.empty()) {
            return fail("no element name");
        }
        std::set<std::string> attributes;
        for (;;) {
            const std::size_t before = at_;
            blanks();
            if (starts("/>")) {
                at_ += 2;
                return true;
            }
            if (starts(">")) {
                ++at_;
                break;
            }
            if (at_ == before) {
                return fail("no blank before an attribute of <" + tag + ">");
            }
            const std::string attribute = name();
            if (attribute.empty() || !attributes.insert(attribute).second) {
                return fail("a missing or repeated attribute name in <" + tag + ">");
            }
            blanks();
            if (!starts("=")) {
                return fail("no = after " + attribute);
            }
            ++at_;
            blanks();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
                return fail("an unquoted value of " + attribute);
            }
            const char quote = text_[at_++];
            if (!text(quote)) {
                return false;
            }
            if (at_ >= text_.size() || text_[at_] != quote) {
                return fail("< or the end inside the value of " + attribute);
            }
            ++at_;
        }
        for (;;) {  // the content
            if (!text('<')) {
                return false;
            }
            if (at_ >= text_.size()) {
                return fail("<" + tag + "> is not closed");
            }
            if (starts("</")) {
                at_ += 2;
                if (name() != tag) {
                    return fail("</...> does not close <" + tag + ">");
                }
                blanks();
                if (!starts(">")) {
                    return fail("no > after </" + tag);
                }
                ++at_;
                return true;
            }
            if (starts("<!--")) {
                if (!comment()) {
                    return false;
                }
            } else if (!element()) {
                return false;
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace xml_detail

// "" for a well-formed document; else what is wrong, and where.
inline std::string xml_error(const std::string& text) {
    return xml_detail::Reader(text).document();
}

}  // namespace qxd7_fuzz
