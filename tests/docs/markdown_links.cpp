/*
 * Finds links in Markdown files that lead to no file or to no heading. For a file, broken_links
 * takes the links from relative_links, resolves each against the file's directory or the root, and
 * checks its anchor against the set that markdown_anchors builds for the target. Links and
 * headings are both read from prose_lines, so fenced code yields neither. Blanked text keeps its
 * line ends throughout, which is what makes the reported line numbers right. markdown_files
 * supplies the files to go through.
 */
#include "docs/markdown_links.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace morbelt::testing {
namespace {

std::string read_text(const std::filesystem::path& file) {
    // Binary mode keeps carriage returns, which split_lines removes later. A file that cannot be
    // opened reads as an empty text.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A line end at the very end of the text adds no empty line after it, so the index of a line
    // plus one is its number in the file.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// An empty line counts as blank, because all_of is true for an empty range.
bool is_blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t'; });
}

// Up to three blanks of indentation, then a run of at least three '`' or '~'.
std::string fence_of(const std::string& line) {
    std::size_t at = 0;
    while (at < line.size() && at < 3 && line[at] == ' ') {
        ++at;
    }
    if (at >= line.size() || (line[at] != '`' && line[at] != '~')) {
        return "";
    }
    // The whole run is returned and not just its kind, because a closing fence must be at least as
    // long as the opening one: "````cpp" gives "````". A run of one or two gives the empty string,
    // meaning no fence.
    const std::size_t end = line.find_first_not_of(line[at], at);
    const std::size_t length = (end == std::string::npos ? line.size() : end) - at;
    return length >= 3 ? std::string(length, line[at]) : "";
}

// The lines outside fenced code blocks; the lines inside become empty, so
// that line numbers stay those of the file.
std::vector<std::string> prose_lines(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    // Holds the opening fence while inside a block and is empty outside. A block that is not
    // closed reaches to the end of the text.
    std::string open;
    for (std::string& line : lines) {
        const std::string fence = fence_of(line);
        if (open.empty()) {
            if (!fence.empty()) {
                open = fence;
                line.clear();
            }
        } else {
            // A closing fence uses the same character, is at least as long as the opening one and
            // has only blanks after it. Inside a "```" block, both "~~~" and "```cpp" are
            // therefore content.
            if (!fence.empty() && fence[0] == open[0] && fence.size() >= open.size() &&
                is_blank(line.substr(line.find(fence) + fence.size()))) {
                open.clear();
            }
            line.clear();
        }
    }
    return lines;
}

// Blanks out the code spans of a paragraph (a run of n backticks up to the
// next run of exactly n), keeping every line end where it was.
std::string without_code_spans(const std::string& paragraph) {
    std::string out = paragraph;
    std::size_t at = 0;
    while ((at = out.find('`', at)) != std::string::npos) {
        const std::size_t run_end = out.find_first_not_of('`', at);
        const std::size_t run = (run_end == std::string::npos ? out.size() : run_end) - at;
        std::size_t close = run_end;
        std::size_t found = std::string::npos;
        // Looks for a run of exactly the same length. In "``a`b``" the opening run is 2 long, the
        // single backtick has length 1 and is passed over, and the last run closes the span. If
        // the text ends with the opening run, the loop does not start.
        while (close != std::string::npos && (close = out.find('`', close)) != std::string::npos) {
            const std::size_t close_end = out.find_first_not_of('`', close);
            const std::size_t length =
                (close_end == std::string::npos ? out.size() : close_end) - close;
            if (length == run) {
                found = close;
                break;
            }
            close = close_end;
        }
        if (found == std::string::npos) {
            at += run; // no closing run: the backticks are text
            continue;
        }
        // Characters are overwritten and not removed, so offsets in the result are the same as in
        // the paragraph; relative_links counts line ends by them.
        for (std::size_t i = at; i < found + run; ++i) {
            if (out[i] != '\n') {
                out[i] = ' ';
            }
        }
        at = found + run;
    }
    return out;
}

bool has_scheme(const std::string& target) {
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    // A target that starts with "//" names a host, as in a web page, so it counts as external like
    // one with a scheme.
    return std::regex_search(target, scheme) || target.rfind("//", 0) == 0;
}

std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decodes only a '%' followed by two hexadecimal digits: "a%20b" becomes "a b". Any other
        // '%' is kept as text.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Empty and external destinations are dropped here, so callers can pass whatever they find.
// "guide.md#set-up" gives the target "guide.md" and the anchor "set-up"; "#set-up" gives an empty
// target, which broken_links takes as the file itself.
void add_link(std::vector<MarkdownLink>& links, int line, const std::string& destination) {
    if (destination.empty() || has_scheme(destination)) {
        return;
    }
    MarkdownLink link;
    link.line = line;
    const std::size_t hash = destination.find('#');
    // The split at '#' comes before the decoding, so an encoded "%23" stays part of the file name
    // and does not start an anchor.
    link.target = percent_decoded(destination.substr(0, hash));
    if (hash != std::string::npos) {
        link.has_anchor = true;
        link.anchor = percent_decoded(destination.substr(hash + 1));
    }
    links.push_back(link);
}

// The destination that starts at text[at]: <...>, or up to a blank or the
// ')' that closes the parentheses opened in it.
std::string destination_at(const std::string& text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (at < text.size() && text[at] == '<') {
        const std::size_t end = text.find('>', at);
        // Without the closing '>' the result is empty, and add_link ignores it.
        return end == std::string::npos ? "" : text.substr(at + 1, end - at - 1);
    }
    // Counts the parentheses opened inside the destination. From "a_(b).md)" the first ')' only
    // brings the depth back to 0 and the second ends the scan, leaving "a_(b).md". A title after a
    // blank is cut off in the same way.
    int depth = 0;
    std::size_t end = at;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == ' ' || c == '\t' || c == '\n') {
            break;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                break;
            }
            --depth;
        }
    }
    return text.substr(at, end - at);
}

// A heading's level and text, or level 0 for a line that is no ATX heading.
std::pair<int, std::string> atx_heading(const std::string& line) {
    // At least one blank must follow the '#' marks if there is text, so "#tag" is no heading, and
    // neither is a line with seven marks.
    static const std::regex heading("^ {0,3}(#{1,6})(?:[ \\t]+(.*?))?[ \\t]*$");
    // Removes a closing run of '#' only if it stands alone or after a blank: "## Set up ##" gives
    // "Set up", while "# C#" keeps its last character.
    static const std::regex closing("(^|[ \\t]+)#+$");
    std::smatch match;
    if (!std::regex_match(line, match, heading)) {
        return {0, ""};
    }
    return {static_cast<int>(match[1].length()), std::regex_replace(match[2].str(), closing, "")};
}

// Drops one UTF-8 character of punctuation or a symbol that the anchor rule
// removes (general punctuation, Latin-1 punctuation, arrows and the like);
// every other non-ASCII character is taken as a letter and kept.
bool is_removed_non_ascii(char32_t c) {
    return (c >= 0x00A0 && c <= 0x00BF) || c == 0x00D7 || c == 0x00F7 ||
           (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F);
}

} // namespace

// Turns a heading into its anchor by removing markup first and then mapping character by
// character. "Read `log` & [files](a.md)!" is reduced to "Read log & files!" and ends as
// "read-log--files": the '&' disappears, but the blanks on both sides of it each become a '-'.
std::string heading_anchor(const std::string& heading) {
    std::string text = heading;
    // Code marks go; the code's text stays.
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    static const std::regex link("!?\\[([^\\]]*)\\]\\([^)]*\\)");
    static const std::regex tag("<[^>]*>");
    text = std::regex_replace(text, link, "$1");
    text = std::regex_replace(text, tag, "");
    std::string anchor;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (std::isalnum(c) != 0 || c == '-' || c == '_') {
                anchor += static_cast<char>(std::tolower(c));
            } else if (c == ' ') {
                anchor += '-';
            }
            ++i;
            continue;
        }
        // The first byte tells how long the UTF-8 character is, and the mask below keeps its
        // payload bits. An em dash, E2 80 94, has length 3 and starts with 2; each further byte
        // adds six bits, giving 0x2014, which is removed.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t code = length == 1   ? c
                        : length == 2 ? (c & 0x1Fu)
                        : length == 3 ? (c & 0x0Fu)
                                      : (c & 0x07u);
        // The second condition keeps a character cut off at the end of the text from being read
        // past it.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        if (!is_removed_non_ascii(code)) {
            // The bytes are copied as they are; lower case is applied to ASCII letters only.
            anchor += text.substr(i, length);
        }
        i += length;
    }
    return anchor;
}

std::set<std::string> markdown_anchors(const std::string& text) {
    const std::vector<std::string> lines = prose_lines(text);
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    auto add = [&](const std::string& heading) {
        const std::string base = heading_anchor(heading);
        // The first heading keeps the plain anchor and repeats are numbered from 1: three headings
        // "Usage" give "usage", "usage-1" and "usage-2".
        const int count = seen[base]++;
        anchors.insert(count == 0 ? base : base + "-" + std::to_string(count));
    };
    static const std::regex setext("^ {0,3}(=+|-+)[ \\t]*$");
    static const std::regex html_anchor("<a\\s+(?:id|name)=\"([^\"]+)\"");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto [level, heading] = atx_heading(lines[i]);
        if (level > 0) {
            // A heading underlined with '=' or '-' is recognised by looking one line ahead. It
            // must be a single line after a blank line or at the start of the text, so the last
            // line of a longer paragraph does not count. Lines with '|' are left out because a
            // table header may also stand above a row of dashes.
            add(heading);
        } else if (i + 1 < lines.size() && !is_blank(lines[i]) &&
                   std::regex_match(lines[i + 1], setext) &&
                   lines[i].find('|') == std::string::npos && (i == 0 || is_blank(lines[i - 1]))) {
            add(lines[i]);
        }
        // Anchors written as HTML are taken literally, without lower-casing or numbering, and a
        // line may hold several.
        for (std::sregex_iterator it(lines[i].begin(), lines[i].end(), html_anchor), end; it != end;
             ++it) {
            anchors.insert((*it)[1].str());
        }
    }
    return anchors;
}

std::vector<MarkdownLink> relative_links(const std::string& text) {
    const std::vector<std::string> lines = prose_lines(text);
    std::vector<MarkdownLink> links;
    static const std::regex definition("^ {0,3}\\[[^\\]]+\\]:[ \\t]*(\\S+)");
    // Paragraph by paragraph, so that a code span across a line end is one span.
    std::size_t first = 0;
    // On a blank line last stays equal to first, the paragraph is empty, and the loop just moves
    // on by one line.
    while (first < lines.size()) {
        std::size_t last = first;
        while (last < lines.size() && !is_blank(lines[last])) {
            ++last;
        }
        std::string paragraph;
        for (std::size_t i = first; i < last; ++i) {
            paragraph += lines[i];
            paragraph += '\n';
        }
        const std::string prose = without_code_spans(paragraph);
        // Turns an offset in the paragraph into a line number of the file. If the paragraph starts
        // at index 4 and two line ends come before the offset, the result is 4 + 1 + 2 = 7.
        auto line_of = [&](std::size_t offset) {
            return static_cast<int>(first) + 1 +
                   static_cast<int>(std::count(
                       prose.begin(), prose.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        };
        // Searching for "](" alone also finds images and nested links: "[![logo](a.png)](b.md)"
        // yields a.png first and then b.md, because the search resumes right after each match.
        for (std::size_t at = prose.find("]("); at != std::string::npos;
             at = prose.find("](", at + 2)) {
            add_link(links, line_of(at), destination_at(prose, at + 2));
        }
        std::size_t start = 0;
        while (start < prose.size()) {
            const std::size_t end = prose.find('\n', start);
            const std::string line = prose.substr(start, end - start);
            std::smatch match;
            // Reference definitions such as "[guide]: docs/guide.md" are checked where they are
            // defined; the places that use them hold no destination.
            if (std::regex_search(line, match, definition)) {
                add_link(links, line_of(start), match[1].str());
            }
            start = end == std::string::npos ? prose.size() : end + 1;
        }
        first = last + 1;
    }
    return links;
}

std::vector<std::string> broken_links(const std::filesystem::path& root,
                                      const std::filesystem::path& markdown_file) {
    std::vector<std::string> faults;
    const std::string text = read_text(markdown_file);
    const std::string name = std::filesystem::relative(markdown_file, root).generic_string();
    // Anchors are collected once for each target file, however many links point into it.
    std::map<std::filesystem::path, std::set<std::string>> anchors_of;
    for (const MarkdownLink& link : relative_links(text)) {
        std::filesystem::path target = markdown_file;
        if (!link.target.empty()) {
            // A leading '/' means the root of the tree. It has to be cut off, since appending an
            // absolute path with the / operator would discard root.
            target = link.target[0] == '/' ? root / link.target.substr(1)
                                           : markdown_file.parent_path() / link.target;
        }
        const std::string where = name + ":" + std::to_string(link.line) + ": link to " +
                                  link.target + (link.has_anchor ? "#" + link.anchor : "");
        std::error_code error;
        // The overload with an error code does not throw; a target that cannot be examined is
        // reported as missing and the other links are still checked.
        if (!std::filesystem::exists(target, error)) {
            faults.push_back(where + ": no such file");
            continue;
        }
        if (!link.has_anchor) {
            continue;
        }
        const std::string extension = target.extension().string();
        if (extension != ".md" && extension != ".markdown") {
            // A repository browser numbers the lines of any other text.
            static const std::regex line_anchor("L[0-9]+(-L[0-9]+)?");
            if (!std::regex_match(link.anchor, line_anchor)) {
                faults.push_back(where + ": a file that is not Markdown has no heading anchors");
            }
            continue;
        }
        // Different spellings of a path, such as "a.md" and "docs/../a.md", must lead to the same
        // cache entry.
        const std::filesystem::path key = std::filesystem::weakly_canonical(target);
        if (anchors_of.find(key) == anchors_of.end()) {
            anchors_of[key] = markdown_anchors(read_text(target));
        }
        if (anchors_of[key].count(link.anchor) == 0) {
            faults.push_back(where + ": no heading makes this anchor");
        }
    }
    return faults;
}

std::vector<std::filesystem::path> markdown_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    std::filesystem::recursive_directory_iterator it(root);
    for (const auto end = std::filesystem::recursive_directory_iterator(); it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            const bool top = it.depth() == 0;
            // Directories whose name starts with a dot are skipped at any depth, but "build..."
            // and "out" only directly under the root, so a documentation folder of that name
            // further down is still searched. The call affects the next increment, so it has to
            // come before the loop advances.
            if (name.rfind('.', 0) == 0 ||
                (top && (name.rfind("build", 0) == 0 || name == "out"))) {
                it.disable_recursion_pending();
            }
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".md" || extension == ".markdown")) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no defined order; sorting gives the same list on each run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace morbelt::testing
