#pragma once

// What the link test reads from a Markdown file: the anchors its headings
// make, as a repository browser makes them, and its links.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace morbelt::testing {

// The anchor that a heading's text makes: inline markup dropped (code marks,
// emphasis, a link's target, HTML tags), ASCII letters lowered, every
// character that is not a letter, digit, blank, '-' or '_' removed, each
// blank turned into '-'.
std::string heading_anchor(const std::string& heading);

// Every anchor of a Markdown text: its headings' anchors, a repeated one
// numbered "-1", "-2", ... as it repeats, and the ids and names of HTML
// anchors (<a id="...">).
std::set<std::string> markdown_anchors(const std::string& text);

struct MarkdownLink {
    int line = 0;       // 1-based
    std::string target; // as written, before any "#"
    std::string anchor; // after "#", empty when there is none
    bool has_anchor = false;
};

// The relative links and images of a Markdown text ([text](target),
// ![alt](target), [label]: target), outside code blocks and code spans; a
// target with a scheme (https:, mailto:) is not relative and is left out.
std::vector<MarkdownLink> relative_links(const std::string& text);

// The faults of the links of one Markdown file within the repository root:
// "FILE:LINE: link to X: no such file" or "...: no heading makes anchor #A in
// X". A target beginning with '/' is taken from the root.
std::vector<std::string> broken_links(const std::filesystem::path& root,
                                      const std::filesystem::path& markdown_file);

// Every Markdown file under root, leaving out hidden folders and the build
// trees at the top (build*, out).
std::vector<std::filesystem::path> markdown_files(const std::filesystem::path& root);

} // namespace morbelt::testing
