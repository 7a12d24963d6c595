#pragma once

#include <string>

namespace morbelt {

// UTF-8 text as HTML character data or an attribute value: '&', '<', '>',
// '"' and '\'' as references, and every control character but the tab as its
// visible picture (U+2400 and up), so that no byte of a file or a name can
// change the page's markup.
std::string html_text(const std::string& utf8);

} // namespace morbelt
