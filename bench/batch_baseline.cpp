// The floor for a lot: the file operations that converting every unit of a
// folder makes, with no conversion. Each unit's NAME.CRF and NAME.CRT are read
// line by line, then NAME.LOG is opened, NAME.HEX (733 bytes) is replaced and
// NAME.LOG (as many bytes as a real run log) is put in place, both through
// the same durable replacement the programs use: an exclusive temporary,
// flushed to the disk, renamed, and the folder flushed. A unit with one input
// only gets a LOG, as a failed run does; a name holding a '.' is passed over.
//
// Usage: morbelt_batch_baseline --log-size BYTES FOLDER...

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "platform/log_file.h"
#include "platform/native_name.h"
#include "platform/replace_file.h"
#include "platform/text_file.h"

using namespace morbelt;

namespace {

// The size of every HEX file of a 256-byte image.
constexpr std::size_t HEX_SIZE = 733;

bool ends_in_input_ending(const std::string& entry) {
    if (entry.size() < 4 || entry[entry.size() - 4] != '.') {
        return false;
    }
    std::string ending = entry.substr(entry.size() - 3);
    for (char& c : ending) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return ending == "CRF" || ending == "CRT";
}

// Reads every line of path; false when it cannot be opened.
bool read_input(const std::string& path, std::size_t& lines) {
    TextIn in;
    if (!text_open(in, path.c_str())) {
        return false;
    }
    char line[256];
    while (text_gets(in, line, sizeof line)) {
        ++lines;
    }
    text_close(in);
    return !in.failed;
}

// Text of size bytes in lines of CR LF, as a log or HEX file holds.
std::vector<char> text_of_size(std::size_t size) {
    std::vector<char> text(size, '0');
    for (std::size_t i = 41; i + 1 < size; i += 43) {
        text[i] = '\r';
        text[i + 1] = '\n';
    }
    return text;
}

struct Totals {
    int units = 0;
    int written = 0;
    int failed = 0;
    std::size_t lines = 0;
};

void run_folder(const std::string& folder, const std::vector<char>& hex,
                const std::vector<char>& log, Totals& totals) {
    std::set<std::string> names;
    for (const std::string& entry : folder_entries(folder)) {
        if (ends_in_input_ending(entry)) {
            names.insert(entry.substr(0, entry.size() - 4));
        }
    }
    set_working_folder(folder);
    for (const std::string& name : names) {
        ++totals.units;
        if (name.find('.') != std::string::npos) {
            continue;
        }
        const bool crf = read_input(name + ".CRF", totals.lines);
        const bool crt = read_input(name + ".CRT", totals.lines);
        if (!crf && !crt) {
            continue;
        }
        if (!log_open((name + ".LOG").c_str())) {
            std::fprintf(stderr, "cannot write %s%s.LOG\n", folder.c_str(), name.c_str());
            ++totals.failed;
            continue;
        }
        bool ok = true;
        if (crf && crt) {
            ok = replace_file((name + ".HEX").c_str(), hex.data(), hex.size());
            if (!ok) {
                std::fprintf(stderr, "cannot write %s%s.HEX\n", folder.c_str(), name.c_str());
            }
        }
        // The log stream is binary underneath; the text already holds CR LF.
        ok = std::fwrite(log.data(), 1, log.size(), log_file) == log.size() && ok;
        ok = log_close() && ok;
        if (ok) {
            ++totals.written;
        } else {
            ++totals.failed;
        }
    }
    set_working_folder("");
}

} // namespace

int main(int argc, char** argv) {
    long log_size = -1;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log-size") == 0 && i + 1 < argc) {
            log_size = std::strtol(argv[++i], nullptr, 10);
        } else {
            folders.emplace_back(argv[i]);
        }
    }
    if (log_size <= 0 || folders.empty()) {
        std::fprintf(stderr, "Usage: morbelt_batch_baseline --log-size BYTES FOLDER...\n");
        return 2;
    }
    const std::vector<char> hex = text_of_size(HEX_SIZE);
    const std::vector<char> log = text_of_size(static_cast<std::size_t>(log_size));
    Totals totals;
    for (std::string folder : folders) {
        if (last_component(folder) != folder.size()) {
            folder += '/';
        }
        run_folder(folder, hex, log, totals);
    }
    std::printf("%d units: %d written, %d failed (%zu input lines read)\n", totals.units,
                totals.written, totals.failed, totals.lines);
    return totals.failed == 0 ? 0 : 1;
}
