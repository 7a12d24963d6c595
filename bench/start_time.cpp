// Times the start-up of short programs side by side: every round starts each
// program RUNS times, taking turns run by run, so that load from other work on
// the machine falls on all of them alike. Standard input is /dev/null (a run
// that would wait for Enter does not), output goes to /dev/null.
//
//   morbelt_start_time ROUNDS RUNS PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
//
// Prints, per program, the median over the rounds of the mean wall time and
// processor time (user + system, from the kernel's accounting of the child)
// per run, and the medians of the per-round ratios to the first program. Each
// program must end with the same exit status every time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Program {
    std::vector<char*> argv; // null-terminated
    int exit_status = -1;
    std::vector<double> wall_ms; // mean per run, one entry per round
    std::vector<double> cpu_ms;
};

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double timeval_ms(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// One run: wall and processor time in milliseconds, false when the program
// could not be started or ended with another status than before.
bool run_once(Program& program, const posix_spawn_file_actions_t& actions, double& wall,
              double& cpu) {
    const double start = now_ms();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.argv[0], &actions, nullptr, program.argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.argv[0], std::strerror(errno));
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "lost %s: %s\n", program.argv[0], std::strerror(errno));
        return false;
    }
    wall = now_ms() - start;
    cpu = timeval_ms(usage.ru_utime) + timeval_ms(usage.ru_stime);
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (program.exit_status < 0) {
        program.exit_status = exit_status;
    } else if (exit_status != program.exit_status) {
        std::fprintf(stderr, "%s ended with status %d, before with %d\n", program.argv[0],
                     exit_status, program.exit_status);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROUNDS RUNS PROGRAM [ARG...] [-- PROGRAM [ARG...]]...\n",
                     argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int runs = std::atoi(argv[2]);
    if (rounds < 1 || runs < 1) {
        std::fprintf(stderr, "ROUNDS and RUNS must be positive\n");
        return 2;
    }
    std::vector<Program> programs(1);
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            programs.emplace_back();
        } else {
            programs.back().argv.push_back(argv[i]);
        }
    }
    for (Program& program : programs) {
        if (program.argv.empty()) {
            std::fprintf(stderr, "empty program between --\n");
            return 2;
        }
        program.argv.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const std::size_t count = programs.size();
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> wall(count, 0.0);
        std::vector<double> cpu(count, 0.0);
        for (int run = 0; run < runs; ++run) {
            // The first to start changes from run to run.
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t p = (k + static_cast<std::size_t>(run)) % count;
                double w = 0;
                double c = 0;
                if (!run_once(programs[p], actions, w, c)) {
                    return 1;
                }
                wall[p] += w;
                cpu[p] += c;
            }
        }
        for (std::size_t p = 0; p < count; ++p) {
            programs[p].wall_ms.push_back(wall[p] / runs);
            programs[p].cpu_ms.push_back(cpu[p] / runs);
        }
    }
    posix_spawn_file_actions_destroy(&actions);

    for (std::size_t p = 0; p < count; ++p) {
        const Program& program = programs[p];
        std::printf("program %zu %s status %d wall_median_ms %.3f wall_min_ms %.3f "
                    "cpu_median_ms %.3f\n",
                    p, program.argv[0], program.exit_status, median(program.wall_ms),
                    minimum(program.wall_ms), median(program.cpu_ms));
    }
    for (std::size_t p = 1; p < count; ++p) {
        std::vector<double> wall_ratio;
        std::vector<double> cpu_ratio;
        for (int round = 0; round < rounds; ++round) {
            const auto r = static_cast<std::size_t>(round);
            wall_ratio.push_back(programs[p].wall_ms[r] / programs[0].wall_ms[r]);
            cpu_ratio.push_back(programs[p].cpu_ms[r] / programs[0].cpu_ms[r]);
        }
        std::printf("ratio %zu to 0 wall_median %.2f cpu_median %.2f\n", p, median(wall_ratio),
                    median(cpu_ratio));
    }
    return 0;
}
