// A power cut at any moment of a grouped lot, through the file layer's seam:
// every call that makes an output durable is recorded while a real lot runs,
// and the disk as a cut at each point would leave it is rebuilt from the
// record with this model: a file's data is durable after its fsync or a
// syncfs that follows the write; a create, rename or removal after a flush of
// its folder (or a syncfs) that follows it; everything else is lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "batch/group_commit.h"
#include "batch_command/batch_command.h"
#include "fingerprint/sha256.h"
#include "platform/file_call_seam.h"
#include "platform/file_names.h"
#ifdef MORBELT_HAVE_REGISTER
#include "register/register.h"
#endif
#include "support/examples.h"
#include "support/temp_dir.h"

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct Call {
    FileCall call;
    std::string name;
    std::string other;
    std::string data;
    off_t console = 0; // what the console held when the call was made
};

struct Recorder {
    std::vector<Call> calls;
    FileCall fail = FileCall::create;
    bool failing = false;
    std::string failing_target; // when set, only a call onto this name fails
    int failures_left = -1;     // how many calls fail; -1: every one
    int passing = 0;            // how many calls that would fail go ahead first
    int interrupt_at = 0;       // when set, the creation of the file this many'th raises SIGINT
};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool record(void* context, FileCall call, const NativeString& name, const NativeString& other,
            const void* data, std::size_t size) {
    auto& recorder = *static_cast<Recorder*>(context);
    const std::string target = call == FileCall::rename ? other : name;
    const bool onto = recorder.failing_target.empty() || ends_with(target, recorder.failing_target);
    if (recorder.failing && call == recorder.fail && onto && recorder.failures_left != 0 &&
        recorder.passing-- <= 0) {
        recorder.failures_left -= recorder.failures_left > 0 ? 1 : 0;
        return false;
    }
    if (call == FileCall::create && --recorder.interrupt_at == 0) {
        (void)raise(SIGINT);
    }
    struct stat st {};
    fstat(1, &st);
    recorder.calls.push_back(
        {call, name, other,
         data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size),
         st.st_size});
    return true;
}

using Files = std::map<std::string, std::string>; // whole path, bytes

Files files_in(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().string()] = read_bytes(entry.path().string());
    }
    return files;
}

std::string folder_of(const std::string& name) {
    return name.substr(0, name.rfind('/') + 1);
}

// The disk after the first cut calls of calls, from the files before them.
Files after_cut(const Files& before, const std::vector<Call>& calls, std::size_t cut) {
    struct Inode {
        std::string data;
        std::string durable;
    };
    std::vector<Inode> inodes;
    std::map<std::string, std::size_t> names;   // as the system sees them
    std::map<std::string, std::size_t> durable; // as a cut leaves them
    for (const auto& [name, bytes] : before) {
        inodes.push_back({bytes, bytes});
        names[name] = durable[name] = inodes.size() - 1;
    }
    for (std::size_t i = 0; i < cut; ++i) {
        const Call& c = calls[i];
        switch (c.call) {
        case FileCall::create:
            inodes.push_back({});
            names[c.name] = inodes.size() - 1;
            break;
        case FileCall::write:
            inodes[names.at(c.name)].data += c.data;
            break;
        case FileCall::sync_data:
            inodes[names.at(c.name)].durable = inodes[names.at(c.name)].data;
            break;
        case FileCall::sync_file_system:
            for (Inode& inode : inodes) {
                inode.durable = inode.data;
            }
            durable = names;
            break;
        case FileCall::rename:
            names[c.other] = names.at(c.name);
            names.erase(c.name);
            break;
        case FileCall::remove:
            names.erase(c.name);
            break;
        case FileCall::sync_folder: {
            const std::string folder = folder_of(c.name + (c.name.back() == '/' ? "" : "/"));
            std::erase_if(durable, [&](const auto& e) { return folder_of(e.first) == folder; });
            for (const auto& [name, inode] : names) {
                if (folder_of(name) == folder) {
                    durable[name] = inode;
                }
            }
            break;
        }
        }
    }
    Files files;
    for (const auto& [name, inode] : durable) {
        files[name] = inodes[inode].durable;
    }
    return files;
}

int run_lot(const std::vector<std::string>& arguments, const fs::path& console) {
    std::vector<std::string> args = {"morbelt-batch", "--quiet", "--list"};
    if (std::find(arguments.begin(), arguments.end(), "--history") == arguments.end()) {
        args.emplace_back("--no-history");
    }
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // As in a process of its own: a folder of an earlier lot, now removed,
    // may have left its identity (and so its listing) to this lot's.
    forget_folder_listings();
    // The console is a file, so that each call can note how much of it was
    // written before the call.
    std::fflush(stdout);
    const int saved = dup(1);
    const int file = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    close(file);
    const int status = run_batch(static_cast<int>(args.size()), argv.data(), [] { return 2u; });
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return status;
}

// run_lot with every file call recorded, in groups of group_units (0: the
// batch's own size) and the flush run at the wait when deferred; the batch's
// settings are as before afterwards.
int run_recorded_lot(const std::vector<std::string>& arguments, const fs::path& console,
                     Recorder& recorder, std::size_t group_units = 0, bool deferred = false) {
    const FileCallSeam seam{record, &recorder};
    if (group_units != 0) {
        set_group_limits(group_units, std::chrono::hours(1));
    }
    set_deferred_flush(deferred);
    set_file_call_seam(&seam);
    const int status = run_lot(arguments, console);
    set_file_call_seam(nullptr);
    set_deferred_flush(false);
    set_group_limits(0, std::chrono::milliseconds(0));
    return status;
}

bool is_temporary(const std::string& name) {
    const std::string leaf = name.substr(name.rfind('/') + 1);
    return leaf.rfind(".mb", 0) == 0 && leaf.size() > 4 && leaf.substr(leaf.size() - 4) == ".tmp";
}

// A lot of 200: good units with and without earlier files, inaccurate units
// and units without a CRT, each of these last with an earlier NAME.HEX (set
// aside as stale) and one with an earlier NAME.HEX.rejected too.
void put_lot(const fs::path& lot) {
    fs::create_directories(lot);
    for (int i = 0; i < 200; ++i) {
        char name[16];
        char serial[8];
        std::snprintf(name, sizeof name, "PT%03d", i);
        std::snprintf(serial, sizeof serial, "20B%03d", i);
        const std::string base = (lot / name).string();
        const bool inaccurate = i % 23 == 7;
        const bool no_crt = i % 37 == 11;
        std::vector<LineEdit> crf_edits = {{1, serial}};
        if (inaccurate) {
            crf_edits.push_back({27, "30"});
        }
        write_bytes(base + ".CRF", edited_example("PT4471.CRF", crf_edits));
        if (!no_crt) {
            write_bytes(base + ".CRT", edited_example("PT4471.CRT", {{1, serial}}));
        }
        if (i % 3 == 0 || inaccurate || no_crt) {
            write_bytes(base + ".HEX", "earlier image " + std::to_string(i) + "\r\n");
            write_bytes(base + ".LOG", "earlier log\r\n");
        }
        if (i == 7) {
            write_bytes(base + ".HEX.rejected", "earlier rejected image\r\n");
        }
    }
}

// Both orders in which the threads can take a group's flush: done before the
// next group's first write, or lasting until the next group is due.
void check_every_cut(bool deferred);

TEST(PowerCut, LeavesEveryFileWholeOldOrNewAndEveryConvertedUnitsFiles) {
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "flush lasting until the next group is due"
                              : "flush done before the next group's first write");
        check_every_cut(deferred);
    }
}

void check_every_cut(bool deferred) {
    TempDir root;
    const fs::path lot = fs::canonical(root.path) / "lot";
    put_lot(lot);
    const Files before = files_in(lot);

    Recorder recorder;
    const int status =
        run_recorded_lot({lot.string()}, root.path / "console.txt", recorder, 16, deferred);
    ASSERT_EQ(status, 1); // the inaccurate units and those without a CRT fail
    const Files after = files_in(lot);
    const std::string console = read_bytes((root.path / "console.txt").string());
    const std::vector<Call>& calls = recorder.calls;

    // The record holds the whole lot: at its end the model's disk is the real one.
    EXPECT_EQ(after_cut(before, calls, calls.size()), after);
    std::size_t group_syncs = 0;
    for (const Call& c : calls) {
        group_syncs += c.call == FileCall::sync_file_system ? 1 : 0;
    }
    EXPECT_EQ(group_syncs, 13u); // 200 units in groups of 16

    // Every point of the first two groups, up to the flush of the third (by
    // then the lines of both are shown), then a sample of the rest.
    std::vector<std::size_t> cuts;
    std::size_t second_group_end = 0;
    for (std::size_t i = 0, syncs = 0; i < calls.size() && syncs < 3; ++i) {
        syncs += calls[i].call == FileCall::sync_file_system ? 1 : 0;
        second_group_end = i + 1;
    }
    for (std::size_t cut = 0; cut <= second_group_end + 1; ++cut) {
        cuts.push_back(cut);
    }
    // The same sample every run, so that a cut that fails can be found again.
    std::mt19937 random(20261217); // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::uniform_int_distribution<std::size_t> pick(second_group_end, calls.size());
    for (int i = 0; i < 300; ++i) {
        cuts.push_back(pick(random));
    }

    // The earlier images that the lot keeps (set aside, never replaced).
    std::set<std::string> kept_after;
    for (const auto& [name, bytes] : after) {
        kept_after.insert(bytes);
    }
    std::set<std::string> earlier_images;
    for (const auto& [name, bytes] : before) {
        if (name.find(".HEX") != std::string::npos && kept_after.count(bytes) != 0) {
            earlier_images.insert(bytes);
        }
    }
    ASSERT_GE(earlier_images.size(), 10u);
    // The first group's lines wait for its flush and the second group's files,
    // and the cuts reach past the lines of the second group.
    const auto shown_at = [&](std::size_t call) {
        return console.substr(0, static_cast<std::size_t>(calls[call].console));
    };
    const std::string first_line = lot.string() + "/PT000: converted\n";
    const std::string last_line = lot.string() + "/PT031: converted\n";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].call == FileCall::create &&
            calls[i].name.find("/PT016.") != std::string::npos) {
            EXPECT_EQ(shown_at(i).find(first_line), std::string::npos);
            break;
        }
    }
    ASSERT_LT(second_group_end, calls.size());
    EXPECT_NE(shown_at(second_group_end).find(last_line), std::string::npos);
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut before call " + std::to_string(cut) + " of " +
                     std::to_string(calls.size()));
        const Files disk = after_cut(before, calls, cut);
        for (const auto& [name, bytes] : disk) {
            if (is_temporary(name)) {
                continue; // never under an output's name, and never read as one
            }
            const auto old_file = before.find(name);
            const auto new_file = after.find(name);
            const bool as_before = old_file != before.end() && old_file->second == bytes;
            const bool as_after = new_file != after.end() && new_file->second == bytes;
            ASSERT_TRUE(as_before || as_after) << name << " is neither old nor new";
        }
        // A file missing after the cut is missing before or after the run.
        for (const Files* files : {&before, &after}) {
            for (const auto& entry : *files) {
                ASSERT_TRUE(disk.count(entry.first) != 0 || before.count(entry.first) == 0 ||
                            after.count(entry.first) == 0)
                    << entry.first << " is lost";
            }
        }
        // No earlier image that the lot keeps is lost: at its name or set aside.
        std::set<std::string> held;
        for (const auto& [name, bytes] : disk) {
            held.insert(bytes);
        }
        for (const std::string& image : earlier_images) {
            ASSERT_NE(held.count(image), 0u) << image;
        }
        // Every unit called converted on the console has its new files.
        const off_t shown = cut < calls.size() ? calls[cut].console : off_t(console.size());
        const std::string printed = console.substr(0, static_cast<std::size_t>(shown));
        std::size_t start = 0;
        for (std::size_t end; (end = printed.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = printed.substr(start, end - start);
            const std::size_t colon = line.find(": converted");
            if (colon == std::string::npos) {
                continue;
            }
            for (const char* ending : {".HEX", ".LOG"}) {
                const std::string name = line.substr(0, colon) + ending;
                ASSERT_NE(disk.count(name), 0u) << name;
                ASSERT_EQ(disk.at(name), after.at(name)) << name;
            }
        }
    }
}

// PT1 to PT3, each with its own serial, and an earlier PT2.HEX.
void put_three_units(const fs::path& lot) {
    fs::create_directories(lot);
    for (const char* name : {"PT1", "PT2", "PT3"}) {
        const std::string serial = std::string("20A50") + name[2];
        write_bytes((lot / name).string() + ".CRF", edited_example("PT4471.CRF", {{1, serial}}));
        write_bytes((lot / name).string() + ".CRT", edited_example("PT4471.CRT", {{1, serial}}));
    }
    write_bytes((lot / "PT2.HEX").string(), "earlier image\r\n");
}

// A failed flush of the group fails every unit of it, none called converted;
// a unit's own failure (its rename, or the write of its temporary by the
// group's I/O) fails that unit alone, in the words of a failure at once.
TEST(PowerCut, AFailedFlushFailsItsGroupAndAUnitsOwnFailureOnlyItself) {
    const struct {
        const char* name;
        FileCall fail;
        const char* target;
        int passing;       // writes that go ahead first: each unit writes its HEX, then its LOG
        const char* lines; // after the lot's folder and '/'
        std::set<std::string> in_place; // of the files this run writes
    } rows[] = {
        {"syncfs fails",
         FileCall::sync_file_system,
         "",
         0,
         "PT1: Failed to write PT1.HEX: Input/output error\n"
         "PT2: Failed to write PT2.HEX: Input/output error; PT2.HEX from an earlier run is out "
         "of date and was set aside as PT2.HEX.stale\n"
         "PT3: Failed to write PT3.HEX: Input/output error\n",
         {"PT2.HEX.stale"}},
        {"PT2.HEX cannot be renamed",
         FileCall::rename,
         "/PT2.HEX",
         0,
         "PT1: converted\n"
         "PT2: Failed to write PT2.HEX: Input/output error; PT2.HEX from an earlier run is out "
         "of date and was set aside as PT2.HEX.stale\n"
         "PT3: converted\n",
         {"PT1.HEX", "PT1.LOG", "PT2.LOG", "PT2.HEX.stale", "PT3.HEX", "PT3.LOG"}},
        {"PT2.HEX's temporary cannot be written",
         FileCall::write,
         "",
         2,
         "PT1: converted\n"
         "PT2: Failed to write PT2.HEX; PT2.HEX from an earlier run is out of date and was set "
         "aside as PT2.HEX.stale\n"
         "PT3: converted\n",
         {"PT1.HEX", "PT1.LOG", "PT2.LOG", "PT2.HEX.stale", "PT3.HEX", "PT3.LOG"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir root;
        const fs::path lot = fs::canonical(root.path) / "lot";
        put_three_units(lot);
        Recorder recorder;
        recorder.failing = true;
        recorder.fail = row.fail;
        recorder.failing_target = row.target;
        recorder.passing = row.passing;
        recorder.failures_left = row.fail == FileCall::write ? 1 : -1;
        const int status = run_recorded_lot({lot.string()}, root.path / "console.txt", recorder);
        EXPECT_EQ(status, 1);
        const std::string folder = lot.string() + "/";
        std::string expected;
        for (std::size_t start = 0, end = 0;
             (end = std::string(row.lines).find('\n', start)) != std::string::npos;
             start = end + 1) {
            expected += folder + std::string(row.lines).substr(start, end - start + 1);
        }
        const int converted = row.fail == FileCall::sync_file_system ? 0 : 2;
        expected += "3 units: " + std::to_string(converted) + " converted, " +
                    std::to_string(3 - converted) + " failed, 0 skipped\n";
        EXPECT_EQ(read_bytes((root.path / "console.txt").string()), expected);
        // No temporary is left, and of this run's files only those in place.
        std::set<std::string> made;
        for (const auto& [name, bytes] : files_in(lot)) {
            const std::string leaf = fs::path(name).filename().string();
            EXPECT_FALSE(is_temporary(name)) << leaf;
            if (!ends_with_ignoring_case(leaf, ".CRF") && !ends_with_ignoring_case(leaf, ".CRT")) {
                made.insert(leaf);
            }
        }
        EXPECT_EQ(made, row.in_place);
        EXPECT_EQ(read_bytes((lot / "PT2.HEX.stale").string()), "earlier image\r\n");
        if (row.fail == FileCall::write) {
            // The log tells of the HEX as morbelt's does when it cannot write it.
            EXPECT_TRUE(ends_with(read_bytes((lot / "PT2.LOG").string()),
                                  "PT2.HEX ... Failed to write file\r\n"));
        }
    }
}

#ifdef MORBELT_HAVE_REGISTER
// The register fingerprints each run log as the group wrote it, the one that
// tells of a HEX it could not write included.
TEST(PowerCut, TheRegisterFingerprintsEachLogAsTheGroupWroteIt) {
    TempDir root;
    const fs::path lot = fs::canonical(root.path) / "lot";
    put_three_units(lot);
    Recorder recorder;
    recorder.failing = true;
    recorder.fail = FileCall::write;
    recorder.passing = 2; // PT1's HEX and LOG; then PT2's HEX fails
    recorder.failures_left = 1;
    const std::string history = (root.path / "h.db").string();
    ASSERT_EQ(
        run_recorded_lot({"--history", history, lot.string()}, root.path / "console.txt", recorder),
        1);
    ASSERT_TRUE(
        ends_with(read_bytes((lot / "PT2.LOG").string()), "PT2.HEX ... Failed to write file\r\n"));
    Register reg;
    std::string error;
    std::vector<UnitRecord> units;
    ASSERT_TRUE(open_register(history, RegisterAccess::read, reg, error)) << error;
    ASSERT_TRUE(all_units(reg, units, error)) << error;
    ASSERT_EQ(units.size(), 3u);
    for (const UnitRecord& unit : units) {
        const std::string log =
            read_bytes((lot / fs::path(unit.unit).filename()).string() + ".LOG");
        ASSERT_TRUE(unit.log_sha256) << unit.unit;
        EXPECT_EQ(*unit.log_sha256, sha256_hex(sha256_of(log.data(), log.size()))) << unit.unit;
    }
    EXPECT_EQ(units[1].status, "failed");
}
#endif

// Good units PT1 to PTcount, each with its own serial.
void put_units(const fs::path& lot, int count) {
    fs::create_directories(lot);
    for (int i = 1; i <= count; ++i) {
        const std::string name = "PT" + std::to_string(i);
        const std::string serial = "20A5" + std::to_string(10 + i);
        write_bytes((lot / name).string() + ".CRF", edited_example("PT4471.CRF", {{1, serial}}));
        write_bytes((lot / name).string() + ".CRT", edited_example("PT4471.CRT", {{1, serial}}));
    }
}

// The lines of the lot's units, in order, each after the lot's folder and '/'.
std::string unit_lines(const fs::path& lot, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += lot.string() + "/" + line + "\n";
    }
    return text;
}

// The flush of the group in flight fails while the next group is built: none
// of its units is called converted, and the group built meanwhile is not
// touched by it.
TEST(PowerCut, AFailedFlushInFlightFailsItsGroupAloneNotTheNextOne) {
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "flush lasting until the next group is due"
                              : "flush done before the next group's first write");
        TempDir root;
        const fs::path lot = fs::canonical(root.path) / "lot";
        put_units(lot, 6);
        Recorder recorder;
        recorder.failing = true;
        recorder.fail = FileCall::sync_file_system;
        recorder.failures_left = 1; // the first group's
        const int status =
            run_recorded_lot({lot.string()}, root.path / "console.txt", recorder, 3, deferred);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(read_bytes((root.path / "console.txt").string()),
                  unit_lines(lot, {"PT1: Failed to write PT1.HEX: Input/output error",
                                   "PT2: Failed to write PT2.HEX: Input/output error",
                                   "PT3: Failed to write PT3.HEX: Input/output error",
                                   "PT4: converted", "PT5: converted", "PT6: converted"}) +
                      "6 units: 3 converted, 3 failed, 0 skipped\n");
        std::set<std::string> made;
        for (const auto& [name, bytes] : files_in(lot)) {
            const std::string leaf = fs::path(name).filename().string();
            EXPECT_FALSE(is_temporary(name)) << leaf;
            if (!ends_with(leaf, ".CRF") && !ends_with(leaf, ".CRT")) {
                made.insert(leaf);
            }
        }
        EXPECT_EQ(made, (std::set<std::string>{"PT4.HEX", "PT4.LOG", "PT5.HEX", "PT5.LOG",
                                               "PT6.HEX", "PT6.LOG"}));
    }
}

// An interrupt while a group is in flight and the next one is being built:
// both are finished, durably and with their lines, and the rest not started.
TEST(PowerCut, AnInterruptFinishesTheGroupInFlightAndTheOneBuilt) {
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "flush lasting until the next group is due"
                              : "flush done before the next group's first write");
        TempDir root;
        const fs::path lot = fs::canonical(root.path) / "lot";
        put_units(lot, 9);
        const fs::path console = root.path / "console.txt";
        const fs::path manifest = root.path / "m.csv";
        const Files before = files_in(lot);
        // In a process of its own: an interrupt asked for stays asked for.
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The files are created by the group's I/O: PT2's HEX, the third,
        // while the first group is flushed, either at once (nothing built
        // yet) or once the second group is due (built whole).
        const int converted = deferred ? 6 : 3;
        if (child == 0) {
            Recorder recorder;
            recorder.interrupt_at = 3;
            const int status = run_recorded_lot({"--manifest", manifest.string(), lot.string()},
                                                console, recorder, 3, deferred);
            // Every call made durable what the lot shows as done.
            Files durable = after_cut(before, recorder.calls, recorder.calls.size());
            std::erase_if(durable, [&](const auto& e) { return e.first == manifest.string(); });
            _exit(durable == files_in(lot) ? status : 99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::string shown = read_bytes(console.string());
        std::vector<std::string> lines;
        for (int i = 1; i <= converted; ++i) {
            lines.push_back("PT" + std::to_string(i) + ": converted");
        }
        const std::string count = std::to_string(converted);
        EXPECT_EQ(shown, unit_lines(lot, lines) + count + " units: " + count +
                             " converted, 0 failed, 0 skipped\n"
                             "Interrupted: " +
                             std::to_string(9 - converted) + " of 9 units not started\n");
        for (int i = 1; i <= 9; ++i) {
            const std::string name = "PT" + std::to_string(i);
            EXPECT_EQ(fs::exists(lot / (name + ".HEX")), i <= converted) << name;
            EXPECT_EQ(fs::exists(lot / (name + ".LOG")), i <= converted) << name;
        }
        for (const auto& [name, bytes] : files_in(lot)) {
            EXPECT_FALSE(is_temporary(name)) << name;
        }
        const std::string rows = read_bytes(manifest.string());
        std::size_t not_started = 0;
        for (std::size_t at = rows.find(",not-started,"); at != std::string::npos;
             at = rows.find(",not-started,", at + 1)) {
            ++not_started;
        }
        EXPECT_EQ(not_started, static_cast<std::size_t>(9 - converted));
    }
}

// The lines a real batch printed before it was killed at after, and how it
// ended.
std::string run_and_kill(const fs::path& lot, std::chrono::milliseconds after, int& status) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(MORBELT_BATCH_EXE, MORBELT_BATCH_EXE, "--no-history", "--quiet", "--list",
              lot.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + after;
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!killed && left.count() <= 0) {
            kill(child, SIGKILL);
            killed = true;
        }
        pollfd wait{out[0], POLLIN, 0};
        poll(&wait, 1, killed ? -1 : static_cast<int>(std::max<long long>(left.count(), 1)));
        if ((wait.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break; // what reached the pipe before the kill is all read
        }
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    waitpid(child, &status, 0);
    return printed;
}

// A real lot of 2,000 units killed with SIGKILL at random moments: every
// file is whole, old or new, no temporary takes an output's name, and every
// unit whose "converted" line was printed has its new files.
TEST(KilledLot, LeavesEveryFileWholeAndEveryPrintedUnitConverted) {
    TempDir root;
    const fs::path inputs = fs::canonical(root.path) / "inputs";
    fs::create_directories(inputs);
    for (int i = 0; i < 2000; ++i) {
        char name[16];
        char serial[8];
        std::snprintf(name, sizeof name, "PT%04d", i);
        std::snprintf(serial, sizeof serial, "2%05X", i);
        const std::string base = (inputs / name).string();
        write_bytes(base + ".CRF", edited_example("PT4471.CRF", {{1, serial}}));
        write_bytes(base + ".CRT", edited_example("PT4471.CRT", {{1, serial}}));
        if (i % 2 == 0) {
            write_bytes(base + ".HEX", "earlier image\r\n");
            write_bytes(base + ".LOG", "earlier log\r\n");
        }
    }
    // What a whole run makes of the lot.
    const fs::path whole = root.path / "whole";
    fs::copy(inputs, whole);
    int status = 0;
    run_and_kill(whole, std::chrono::hours(1), status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Files made;
    for (const auto& [name, bytes] : files_in(whole)) {
        made[fs::path(name).filename().string()] = bytes;
    }
    Files earlier;
    for (const auto& [name, bytes] : files_in(inputs)) {
        earlier[fs::path(name).filename().string()] = bytes;
    }

    std::random_device seed;
    const unsigned first = seed();
    std::mt19937 random(first);
    std::uniform_int_distribution<int> moment(50, 1500);
    for (int round = 0; round < 3; ++round) {
        const fs::path lot = root.path / ("killed" + std::to_string(round));
        fs::copy(inputs, lot);
        const int after = moment(random);
        SCOPED_TRACE("seed " + std::to_string(first) + ", killed after " + std::to_string(after) +
                     " ms");
        const std::string printed = run_and_kill(lot, std::chrono::milliseconds(after), status);
        Files disk;
        for (const auto& [name, bytes] : files_in(lot)) {
            disk[fs::path(name).filename().string()] = bytes;
        }
        for (const auto& [name, bytes] : disk) {
            if (is_temporary(name)) {
                continue;
            }
            const auto old_file = earlier.find(name);
            const auto new_file = made.find(name);
            ASSERT_TRUE((old_file != earlier.end() && old_file->second == bytes) ||
                        (new_file != made.end() && new_file->second == bytes))
                << name << " is neither old nor new";
        }
        std::size_t converted = 0;
        std::size_t start = 0;
        for (std::size_t end; (end = printed.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = printed.substr(start, end - start);
            const std::size_t colon = line.find(": converted");
            if (colon == std::string::npos) {
                continue;
            }
            ++converted;
            for (const char* ending : {".HEX", ".LOG"}) {
                const std::string name =
                    fs::path(line.substr(0, colon)).filename().string() + ending;
                ASSERT_EQ(disk.at(name), made.at(name)) << name;
            }
        }
        std::printf("killed after %d ms: %zu units called converted\n", after, converted);
    }
}

} // namespace
} // namespace morbelt
