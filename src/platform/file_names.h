#pragma once

#include <string>

namespace morbelt {

// The name under which a file system that ignores case would find name: name
// itself when such an entry exists; else the entry of its directory whose name
// equals the last component ignoring ASCII case (the first in byte order when
// several do); else name unchanged. Only the last component is matched.
std::string resolve_file_name(const char* name);

} // namespace morbelt
