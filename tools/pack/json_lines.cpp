/*
 * Walks JSON text once and notes the line where each value starts, keyed by the value's JSON
 * pointer. Value calls itself for members and list entries with a longer pointer, while one shared
 * position and line count move forward through the text. It does not validate: on malformed text
 * it may stop early and keeps what it has noted.
 */
#include "json_lines.h"

#include <cctype>

namespace zorvel::pack {
namespace {

// A recursive walk of the text that records where each value starts.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    // Moves the map out, so a scanner serves for one scan.
    std::map<std::string, int> Scan() {
        Value("");
        return std::move(lines_);
    }

private:
    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            // Counting here suffices, because JSON allows a raw newline only between tokens.
            if (text_[at_] == '\n') {
                ++line_;
            }
            ++at_;
        }
    }
    std::string String() {  // at the opening quote; returns the raw text between the quotes
        std::string out;
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            if (text_[at_] == '\\' && at_ + 1 < text_.size()) {
                // Takes the backslash together with the character after it, so an escaped quote
                // does not end the string.
                out += text_[at_++];
            }
            out += text_[at_];
        }
        ++at_;
        return out;
    }
    static std::string Escaped(const std::string &key) {  // JSON pointer escaping
        std::string out;
        for (char c : key) {
            // A key "a/b" becomes "a~1b", so its slash does not look like a step in the pointer.
            out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        }
        return out;
    }
    void Value(const std::string &pointer) {
        Skip();
        if (at_ >= text_.size()) {
            return;
        }
        // After Skip this is the line of the value's first character, which can lie below its
        // key's.
        lines_.emplace(pointer, line_);
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            for (;;) {
                Skip();
                if (at_ >= text_.size() || text_[at_] == '}') {
                    ++at_;
                    return;
                }
                if (text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                if (text_[at_] != '"') {
                    return;
                }
                const std::string key = String();
                Skip();
                if (at_ < text_.size() && text_[at_] == ':') {
                    ++at_;
                }
                Value(pointer + "/" + Escaped(key));
            }
        } else if (c == '[') {
            ++at_;
            for (size_t index = 0;;) {
                Skip();
                if (at_ >= text_.size() || text_[at_] == ']') {
                    ++at_;
                    return;
                }
                if (text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                const size_t before = at_;
                Value(pointer + "/" + std::to_string(index++));
                // Value does not move past a stray closing brace, so without this test the loop
                // would never end.
                if (at_ == before) {
                    return;
                }
            }
        } else if (c == '"') {
            String();
        } else {
            // The delimiter stays unread for the loop of the enclosing object or list.
            while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
                   text_[at_] != ',' && text_[at_] != ']' && text_[at_] != '}') {
                ++at_;
            }
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;
    std::map<std::string, int> lines_;
};

}  // namespace

std::map<std::string, int> JsonValueLines(std::string_view text) { return LineScanner(text).Scan(); }

int LineOfOffset(std::string_view text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        // A newline belongs to the line it ends, and an offset past the end gives the last line.
        line += text[i] == '\n';
    }
    return line;
}

}  // namespace zorvel::pack
