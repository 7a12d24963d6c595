// How a group of outputs is best made durable on this file system: writes
// COUNT pairs of files (733 and 2,900 bytes, a HEX and a LOG) to exclusive
// temporaries and puts them in place, in groups of GROUP, with each of:
//   file-by-file: fsync, rename, folder fsync per file (a lot of one unit);
//   fdatasync:    fdatasync of each temporary, the renames, one folder fsync;
//   syncfs:       one syncfs, the renames, one folder fsync.
// Prints the time per pair of each. Usage: morbelt_flush_strategies FOLDER
// [COUNT [GROUP]] (defaults 2000 and 256); FOLDER must be empty.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Strategy { file_by_file, fdatasync_each, syncfs_once };

bool write_all(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

double run(const std::string& folder, Strategy strategy, int count, int group) {
    const std::string hex(733, 'H');
    const std::string log(2900, 'L');
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::perror(folder.c_str());
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < count; first += group) {
        const int last = std::min(count, first + group);
        std::vector<int> open_files;
        std::vector<std::pair<std::string, std::string>> renames;
        for (int unit = first; unit < last; ++unit) {
            for (int file = 0; file < 2; ++file) {
                const std::string temp = ".mb" + std::to_string(unit * 2 + file) + ".tmp";
                const std::string target =
                    "PT" + std::to_string(unit) + (file == 0 ? ".HEX" : ".LOG");
                const int fd =
                    openat(dir, temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
                if (fd < 0 || !write_all(fd, file == 0 ? hex : log)) {
                    std::perror("write");
                    std::exit(1);
                }
                if (strategy == Strategy::file_by_file) {
                    fsync(fd);
                    close(fd);
                    renameat(dir, temp.c_str(), dir, target.c_str());
                    fsync(dir);
                } else if (strategy == Strategy::fdatasync_each) {
                    open_files.push_back(fd);
                    renames.emplace_back(temp, target);
                } else {
                    close(fd);
                    renames.emplace_back(temp, target);
                }
            }
        }
        for (const int fd : open_files) {
            fdatasync(fd);
            close(fd);
        }
        if (strategy == Strategy::syncfs_once) {
            syncfs(dir);
        }
        for (const auto& [temp, target] : renames) {
            renameat(dir, temp.c_str(), dir, target.c_str());
        }
        if (strategy != Strategy::file_by_file) {
            fsync(dir);
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    close(dir);
    return took.count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [COUNT [GROUP]]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int group = argc > 3 ? std::atoi(argv[3]) : 256;
    if (count < 1 || group < 1) {
        std::fprintf(stderr, "COUNT and GROUP must be positive\n");
        return 2;
    }
    const struct {
        const char* name;
        Strategy strategy;
    } strategies[] = {{"file-by-file", Strategy::file_by_file},
                      {"fdatasync", Strategy::fdatasync_each},
                      {"syncfs", Strategy::syncfs_once}};
    for (const auto& s : strategies) {
        // Each starts from an empty folder of its own.
        const std::string own = folder + "/" + s.name;
        if (mkdir(own.c_str(), 0755) != 0) {
            std::perror(own.c_str());
            return 1;
        }
        const double seconds = run(own, s.strategy, count, group);
        std::printf("%-13s %d units in groups of %d: %.3f ms per unit\n", s.name, count, group,
                    1000 * seconds / count);
    }
    return 0;
}
