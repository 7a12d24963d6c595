// Runs of morbelt-batch (and, where they share the fault, morbelt and
// morbelt-verify) on the smallest lots that show how a lot's files could be
// lost or a failure reported as success. Each row gives the console, the exit
// status and every file of the scratch folder before and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "csv.h"
#include "driver/e2e_support.h"
#include "support/register_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX names this variable but leaves its declaration to the program. run_with_dead_stdout passes
// it on, because posix_spawn hands a child only the environment it is given.
extern char** environ;
#endif

namespace morbelt {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every entry under dir by path relative to dir: a file's bytes, or what the
// entry is (a FIFO is never opened, so the snapshot cannot hang on one).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keys use forward slashes on every platform (generic_string), so they compare directly with
    // the paths written in a Row's changed and created sets.
    std::map<std::string, std::string> files;
    // The iterator does not descend into a link to a folder unless asked to, so an alias such as
    // alias -> lot is one entry and the files behind it are not counted twice.
    for (auto it =
             fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: fs::relative would follow a link to where it leads.
        const std::string relative = it->path().lexically_relative(dir).generic_string();
        // The status of the entry itself, not of what it leads to. A link to a missing file or to
        // itself is thus recorded as a link like any other.
        const fs::file_status link = it->symlink_status();
        if (fs::is_symlink(link)) {
            // The stored target is the value, so writing through a link leaves this entry alone
            // and shows up under the target's own path. That is why the row where a/PT1.HEX links
            // to b/PT2.HEX lists only b/PT2.HEX as changed.
            files[relative] = "<link to " + fs::read_symlink(it->path()).generic_string() + ">";
        } else if (fs::is_directory(link)) {
            // Folders are entries too, so one that the program makes or removes shows up in the
            // comparison.
            files[relative] = "<dir>";
        } else if (fs::is_regular_file(link)) {
            // Contents are compared, not times: a file rewritten with the same bytes counts as
            // unchanged. Rows that expect a change therefore start from other text, such as
            // "earlier image".
            files[relative] = read_bytes(it->path().string());
        } else {
            files[relative] = "<special>";
        }
    }
    return files;
}

// Writes one and the same example under any unit name. Units made here therefore convert to the
// same image, which lets the test compare their HEX with example_hex(), and they share a serial
// number, which the --list row sees as duplicate_serial warnings.
void put_example(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    write_bytes((dir / (name + ".CRF")).string(), example("PT4471.CRF"));
    write_bytes((dir / (name + ".CRT")).string(), example("PT4471.CRT"));
}

// Reports failure by its result instead of throwing, because the test also uses it to find out
// whether the file system has hard links at all. The target must exist already; link is the new
// name.
bool make_hard_link(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::create_hard_link(target, link, ec);
    return !ec;
}

// Each value is a bit of its own, so a row can combine them: POSIX_ONLY | AS_USER is 1 | 2 = 3,
// and the loop tests each bit by itself.
enum Flags : unsigned {
    POSIX_ONLY = 1,  // symbolic links, FIFOs, names that differ in case, permission bits
    // Root is not held back by permission bits, so a LOG made read-only would still be written and
    // the row would prove nothing.
    AS_USER = 2,     // permissions must bind: as root, run as the user nobody
    DEAD_STDOUT = 4, // standard output is a pipe whose reader has gone
    // Decided by trying to make a link in the scratch folder, not by platform, so these rows also
    // run on Windows where the file system allows it.
    HARD_LINKS = 8,  // needs a file system with hard links
    OWN_IMAGE = 16,  // the lot is not the bundled example, so its HEX is not the example's
};

// One run and what it must leave behind. Rows are filled in by position, so a new member goes at
// the end with a default, or each row below has to change. The test uses the functions in the
// order setup, lock, check, with the run between lock and check.
struct Row {
    const char* name;
    std::function<void(const fs::path&)> setup; // makes the lot under the scratch folder
    // Since the scratch folder is the current folder, arguments and expected messages can use
    // short relative paths such as lot/PT1.
    std::string program;                        // run in the scratch folder
    std::vector<std::string> args;
    // In the rows below morbelt-batch gives 0 when the units convert, 1 when a unit or a path
    // fails, 2 when the manifest is refused and 130 when standard output is dead.
    int exit_status;
    std::string output;            // standard output, whole
    std::string errors;            // standard error, whole
    // Works both ways: a path listed here must end with other bytes, and an earlier path not
    // listed must keep its bytes exactly.
    std::set<std::string> changed; // files whose bytes change
    // Compared as a whole set, so a file too many fails the row just as a missing one does.
    std::set<std::string> created; // files that appear
    unsigned flags = 0;
    // Made after the files are handed to the user that runs the program
    // (read-only modes and the like).
    std::function<void(const fs::path&)> lock = nullptr;
    // Runs last, after the permissions have been opened again, so it can read files that lock had
    // closed.
    std::function<void(const fs::path&)> check = nullptr; // further checks of the result
};

const std::string BATCH = MORBELT_BATCH_EXE;

#ifndef _WIN32
// The same number is written out in the setpriv arguments of the test below; the two must stay
// equal, or the program would run as a user who does not own the files.
constexpr uid_t NOBODY = 65534;

// Needs root. The root folder is handed over too, since the program must be able to create files
// in it. lchown changes a link itself, so a link that leads nowhere does not fail and no file
// outside the scratch folder changes owner.
void hand_to_nobody(const fs::path& root) {
    ASSERT_EQ(lchown(root.c_str(), NOBODY, NOBODY), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(lchown(entry.path().c_str(), NOBODY, NOBODY), 0) << entry.path();
    }
}

// The program with standard output on a pipe whose reading end is already
// closed, so every write to it fails at once; standard error to a file.
RunResult run_with_dead_stdout(const std::string& program, const std::vector<std::string>& args,
                               const fs::path& dir) {
    RunResult result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return result;
    }
    // Closed before the spawn, so that the child inherits no copy. A reading end still open
    // anywhere would let writes succeed until the pipe's buffer was full.
    close(pipe_ends[0]);
    // The folder's own name with a suffix, hence beside it and not in it: inside, the file would
    // be taken for one the program created.
    const std::string errors = dir.string() + ".stderr";
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions are carried out in the child only, in the order added; the test's own standard
    // streams stay as they are.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    // A program that reads its input gets end of file at once instead of waiting at the terminal
    // of whoever runs the tests.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // posix_spawn wants char* but does not change the strings. The pointers lead into program and
    // args, which outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // The list has no count, so a null pointer must end it.
    argv.push_back(nullptr);
    // The child starts in its parent's current folder, so the test moves there for the spawn and
    // back right after. The change holds for the whole process. The program is looked up after it,
    // so a relative path would be sought in the scratch folder.
    const std::string cwd = fs::current_path().string();
    fs::current_path(dir);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    // The test's own copies may go only now, since the child's descriptors were duplicated from
    // them during the spawn.
    close(pipe_ends[1]);
    close(err);
    int status = 0;
    // Only a normal exit sets the status; a child killed by a signal, for instance by SIGPIPE,
    // leaves the value RunResult started with. The wait also makes sure that the error file is
    // complete before it is read. The output member is not filled in here.
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    }
    result.errors = read_bytes(errors);
    fs::remove(errors);
    return result;
}
#endif

// So that the scratch folder can be removed whatever a row made of it.
void unlock(const fs::path& root) {
    // Errors are dropped on purpose of this variable: the walk goes on past an entry whose
    // permissions cannot be changed.
    std::error_code ec;
    // The root comes first, and each folder is opened in the loop body before the increment
    // descends into it, so a folder closed to its owner can still be walked.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // fs::permissions follows links, so changing one would reach its target, which may lie
        // elsewhere or not exist.
        if (!it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
}

// The last line of a run without --verify or --dry-run. lot_summary(1, 0, 1) gives "1 unit: 0
// converted, 1 failed, 0 skipped". A path that yields no unit is counted as one failed unit, so
// the empty folder expects just that.
std::string lot_summary(int units, int converted, int failed) {
    return std::to_string(units) + (units == 1 ? " unit: " : " units: ") +
           std::to_string(converted) + " converted, " + std::to_string(failed) +
           " failed, 0 skipped\n";
}

// The manifest's rows, header first.
CsvRows manifest_rows(const fs::path& file) {
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. A
    // malformed manifest comes back as no rows, so callers assert the row count before they index
    // into it.
    const auto rows = parse_csv(read_bytes(file.string()));
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(CsvRows{});
}

// Builds the table anew on each call. The functions stored in a Row outlive this one, so its
// lambdas capture by value; a reference to one of these locals would dangle by the time the test
// calls it.
std::vector<Row> rows() {
    const std::string verify = MORBELT_VERIFY_EXE;
    const std::string morbelt = MORBELT_EXE;
    // Only the start of the message; each row adds the path as given on the command line and the
    // reason.
    const std::string refused = "morbelt-batch: cannot write the manifest ";
    const auto two_units = [](const fs::path& root) {
        put_example(root / "lot", "PT1");
        put_example(root / "lot", "PT2");
    };
    // The HEX already matches its sources, so the non-zero exit in the rows that use this comes
    // from the manifest or the report, not from a bad image.
    const auto unit_with_hex = [](const fs::path& root) {
        put_example(root / "lot", "PT1");
        write_bytes((root / "lot/PT1.HEX").string(), example_hex());
    };
    // The outer call picks the kind of link, and the function it returns is the row's setup.
    // PT1.HEX holds text that no conversion gives, so a write through either name would be seen.
    const auto hex_linked_to_log = [](bool hard) {
        return [hard](const fs::path& root) {
            put_example(root / "lot", "PT1");
            write_bytes((root / "lot/PT1.HEX").string(), "earlier image\r\n");
            if (hard) {
                // A failed ASSERT leaves only this lambda; the test asks HasFatalFailure after
                // setup to stop there.
                ASSERT_TRUE(make_hard_link(root / "lot/PT1.HEX", root / "lot/PT1.LOG"));
            } else {
                // A link's target is read from the link's own folder, hence PT1.HEX and not
                // lot/PT1.HEX.
                fs::create_symlink("PT1.HEX", root / "lot/PT1.LOG");
            }
        };
    };
    // b/PT2.HEX is also a/PT1.HEX, by a link.
    const auto shared_hex = [](bool hard) {
        // Rows name a before b, so a/PT1 writes the shared image first and b/PT2 is the one that
        // must fail. Otherwise the second unit would silently replace the first one's image while
        // both counted as converted.
        return [hard](const fs::path& root) {
            put_example(root / "a", "PT1");
            put_example(root / "b", "PT2");
            write_bytes((root / "b/PT2.HEX").string(), "earlier image\r\n");
            if (hard) {
                ASSERT_TRUE(make_hard_link(root / "b/PT2.HEX", root / "a/PT1.HEX"));
            } else {
                fs::create_symlink("../b/PT2.HEX", root / "a/PT1.HEX");
            }
        };
    };
    // Ends its line, so a summary can follow directly; the two texts below do not, since more may
    // be joined to them.
    const std::string collides = "Would replace PT2.HEX, which a/PT1 wrote in this batch\n";
    const std::string stale_log =
        "Failed to write PT1.LOG (PT1.HEX was written; the PT1.LOG there is from an earlier run)";
    // Names PT1.HEX.rejected as the file written, because an inaccurate unit's image does not stay
    // under the name PT1.HEX.
    const std::string rejected_stale_log =
        "Failed to write PT1.LOG (PT1.HEX.rejected was written; the PT1.LOG there is from an "
        "earlier run); not programmable: its image was set aside as PT1.HEX.rejected";
    // Takes the write bits from one file for everybody and leaves the others. The folder stays
    // writable, so the HEX beside a locked LOG can still be created, which is the half-finished
    // result these rows need.
    const auto read_only = [](const char* file) {
        return [file](const fs::path& root) {
            fs::permissions(root / file,
                            fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write,
                            fs::perm_options::remove);
        };
    };

    // Each row stands alone, in a scratch folder of its own. In the first group both file sets are
    // empty: the manifest must be refused before any unit is converted, not after the lot has been
    // worked through.
    return {
        // 1. The manifest may not replace the lot's own files.
        {"manifest named like the shell's first CRF",
         two_units,
         BATCH,
         {"--manifest", "lot/PT1.CRF", "lot/PT2.CRF"},
         2,
         "",
         refused + "lot/PT1.CRF: a name ending in .CRF is a unit's file, and the batch never "
                   "writes one\n",
         {},
         {}},
        {"manifest named like the HEX just verified",
         unit_with_hex,
         BATCH,
         {"--verify", "--manifest", "lot/PT1.HEX", "lot"},
         2,
         "",
         refused + "lot/PT1.HEX: a name ending in .HEX is a unit's file, and the batch never "
                   "writes one\n",
         {},
         {}},
        {"manifest named like a unit's file in another case",
         two_units,
         BATCH,
         {"--manifest", "lot/pt2.crf", "lot"},
         2,
         "",
         refused + "lot/pt2.crf: a name ending in .CRF is a unit's file, and the batch never "
                   "writes one\n",
         {},
         {}},
        {"manifest that is a link to a unit's file",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // The link's own name ends in .csv, so a check of the ending alone would let it pass;
             // the batch has to see which file it leads to.
             fs::create_symlink("lot/PT1.CRF", root / "m.csv");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is lot/PT1.CRF, a file this batch reads or writes\n",
         {},
         {},
         POSIX_ONLY},
        {"manifest that is a hard link of a unit's file",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // A hard link has no target to read and looks like any regular file. Only comparing
             // file identity can tell that m.csv is the CRT.
             ASSERT_TRUE(make_hard_link(root / "lot/PT1.CRT", root / "m.csv"));
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is lot/PT1.CRT, a file this batch reads or writes\n",
         {},
         {},
         HARD_LINKS},
        {"manifest that is a link to a unit's HEX not yet written",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // The target does not exist yet, so there is no file to compare with; the refusal
             // rests on the ending of the name the link leads to.
             fs::create_symlink("lot/PT1.HEX", root / "m.csv");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is a link to lot/PT1.HEX: a name ending in .HEX is a unit's file, "
                   "and the batch never writes one\n",
         {},
         {},
         POSIX_ONLY},
        {"manifest that is a link to a link to a unit's LOG not yet written",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             fs::create_directories(root / "out");
             // Two steps: out/m.csv leads to record, and record to ../lot/pt1.log, read from out.
             // That gives out/../lot/pt1.log, the path in the message. The lower-case ending must
             // count as .LOG too.
             fs::create_symlink("../lot/pt1.log", root / "out/record");
             fs::create_symlink("record", root / "out/m.csv");
         },
         BATCH,
         {"--manifest", "out/m.csv", "lot"},
         2,
         "",
         refused + "out/m.csv: it is a link to out/../lot/pt1.log: a name ending in .LOG is a "
                   "unit's file, and the batch never writes one\n",
         {},
         {},
         POSIX_ONLY},
        // A link that leads nowhere is never written through.
        {"manifest that is a link to a file that is gone",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // Neither the name nor the ending belongs to a unit here, so the missing target is
             // the only reason left to refuse.
             fs::create_symlink("old.csv", root / "m.csv");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is a link to old.csv, which does not exist\n",
         {},
         {},
         POSIX_ONLY},
        {"manifest that is a link into a folder that is gone",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             fs::create_symlink("gone/m.csv", root / "m.csv");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is a link to gone/m.csv: the folder gone does not exist\n",
         {},
         {},
         POSIX_ONLY},
        {"manifest that is a link to itself",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // Following this link never ends at a name, so the message can give no target, unlike
             // the two rows above.
             fs::create_symlink("m.csv", root / "m.csv");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is a link that leads to no file\n",
         {},
         {},
         POSIX_ONLY},
        {"manifest that is a named pipe",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
#ifndef _WIN32
             // Opening a FIFO for writing normally waits for a reader. Nobody reads this one, so a
             // batch that opened it before looking at its type would hang the test.
             ASSERT_EQ(mkfifo((root / "m.csv").c_str(), 0644), 0);
#endif
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         2,
         "",
         refused + "m.csv: it is not a regular file\n",
         {},
         {},
         POSIX_ONLY},
        {"manifest in a folder that does not exist",
         two_units,
         BATCH,
         {"--manifest", "nowhere/m.csv", "lot"},
         2,
         "",
         refused + "nowhere/m.csv: the folder nowhere does not exist\n",
         {},
         {}},

        // 2. A path that gives no unit is a failure.
        {"folder that cannot be listed",
         [](const fs::path& root) { put_example(root / "lots/secret", "PT1"); },
         BATCH,
         {"lots/secret"},
         1,
         "lots/secret: cannot list the folder: Permission denied\n" + lot_summary(1, 0, 1),
         "",
         {},
         {},
         POSIX_ONLY | AS_USER,
         [](const fs::path& root) { fs::permissions(root / "lots/secret", fs::perms::none); }},
        {"units only in sub-folders",
         [](const fs::path& root) { put_example(root / "lots/lotA", "PT1"); },
         BATCH,
         {"lots"},
         1,
         "lots: no .CRF or .CRT files; sub-folders are searched only with --recursive\n" +
             lot_summary(1, 0, 1),
         "",
         {},
         {}},
        {"empty folder",
         [](const fs::path& root) { fs::create_directories(root / "lots"); },
         BATCH,
         {"lots"},
         1,
         "lots: no .CRF or .CRT files\n" + lot_summary(1, 0, 1),
         "",
         {},
         {}},
        {"every folder below with --recursive, in byte order",
         [](const fs::path& root) {
             // Made in another order than the one expected, lotB before lotA, so the output order
             // has to come from the batch and not from the order of creation.
             put_example(root / "lots/lotB", "PT2");
             put_example(root / "lots/lotB/deeper", "PT3");
             put_example(root / "lots/lotA", "PT1");
             // Outside the path given, so it must get no HEX and no place in the count of 3.
             put_example(root / "elsewhere", "PT9");
         },
         BATCH,
         {"--recursive", "--list", "lots"},
         0,
         // Copies of one example carry one serial number, which the batch says.
         "lots/lotA/PT1: converted\nlots/lotB/PT2: converted\nlots/lotB/PT2: warning: serial "
         "number 0D20A517 is also that of lots/lotA/PT1 (duplicate_serial)\n"
         "lots/lotB/deeper/PT3: converted\nlots/lotB/deeper/PT3: warning: serial number 0D20A517 "
         "is also that of lots/lotA/PT1, lots/lotB/PT2 (duplicate_serial)\n" +
             lot_summary(3, 3, 0),
         "",
         {},
         {"lots/lotA/PT1.HEX", "lots/lotA/PT1.LOG", "lots/lotB/PT2.HEX", "lots/lotB/PT2.LOG",
          "lots/lotB/deeper/PT3.HEX", "lots/lotB/deeper/PT3.LOG"}},
        {"--recursive never follows a link out of the paths given",
         [](const fs::path& root) {
             put_example(root / "lots/lotA", "PT1");
             put_example(root / "elsewhere", "PT9");
             // The target is read from lots, so it is the elsewhere folder beside it. Were the
             // link followed, the summary would count 2 units and PT9 would gain a HEX and a LOG.
             fs::create_directory_symlink("../elsewhere", root / "lots/outside");
         },
         BATCH,
         {"--recursive", "lots"},
         0,
         lot_summary(1, 1, 0),
         "",
         {},
         {"lots/lotA/PT1.HEX", "lots/lotA/PT1.LOG"},
         POSIX_ONLY},
        {"--recursive over a folder with nothing in it or below",
         [](const fs::path& root) { fs::create_directories(root / "lots/lotA"); },
         BATCH,
         {"--recursive", "lots"},
         1,
         "lots: no .CRF or .CRT files in it or its sub-folders\n" + lot_summary(1, 0, 1),
         "",
         {},
         {}},

        // 3. A CRT named in another case than its CRF is the same unit.
        {"CRT named in another case",
         [](const fs::path& root) {
             fs::create_directories(root / "lot");
             // The expected unit, HEX and LOG take the CRF's spelling. Paired by exact name, these
             // two files would make two units, each lacking its other half.
             write_bytes((root / "lot/PT4471.CRF").string(), example("PT4471.CRF"));
             write_bytes((root / "lot/pt4471.crt").string(), example("PT4471.CRT"));
         },
         BATCH,
         {"--list", "lot"},
         0,
         "lot/PT4471: converted\n" + lot_summary(1, 1, 0),
         "",
         {},
         {"lot/PT4471.HEX", "lot/PT4471.LOG"}},

        // 4. A dead standard output stops the batch after the unit in progress.
        {"standard output that cannot be written",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             put_example(root / "lot", "PT2");
             put_example(root / "lot", "PT3");
         },
         BATCH,
         {"--list", "--manifest", "m.csv", "lot"},
         130,
         "",
         "morbelt-batch: standard output could not be written; the batch stopped as if "
         "interrupted\n",
         {},
         // The lines are held until the group is durable: the group is
         // finished, as after an interrupt.
         {"lot/PT1.HEX", "lot/PT1.LOG", "lot/PT2.HEX", "lot/PT2.LOG", "lot/PT3.HEX", "lot/PT3.LOG",
          "m.csv"},
         POSIX_ONLY | DEAD_STDOUT,
         nullptr,
         [](const fs::path& root) {
             const CsvRows manifest = manifest_rows(root / "m.csv");
             // The header and at least one unit. Although the batch stopped early, the manifest
             // must still parse as whole records, and it must show the first unit as converted.
             ASSERT_GE(manifest.size(), 2u);
             EXPECT_EQ(manifest[1][0], "lot/PT1");
             EXPECT_EQ(manifest[1][1], "converted");
         }},
        {"morbelt-verify's report that cannot be written",
         unit_with_hex,
         verify,
         {"--format=json", "lot/PT1.HEX", "lot/PT1"},
         1,
         "",
         "morbelt-verify: the report could not be written to standard output\n",
         {},
         {},
         POSIX_ONLY | DEAD_STDOUT},

        // 5. A new HEX beside a log that could not be written is no success.
        {"LOG that cannot be written",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // The text of an earlier run. It is in neither file set, so it must survive as it is,
             // beside a HEX that is new.
             write_bytes((root / "lot/PT1.LOG").string(), "earlier log\r\n");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         1,
         "lot/PT1: converted without its log: Failed to write PT1.LOG (PT1.HEX was written; the "
         "PT1.LOG there is from an earlier run)\n" +
             lot_summary(1, 0, 1),
         "",
         {},
         {"lot/PT1.HEX", "m.csv"},
         AS_USER,
         [](const fs::path& root) {
             fs::permissions(root / "lot/PT1.LOG",
                             fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                             fs::perm_options::remove);
         },
         [](const fs::path& root) {
             const CsvRows manifest = manifest_rows(root / "m.csv");
             ASSERT_EQ(manifest.size(), 2u);
             // The columns are read by number here, so the header is checked first; an empty field
             // in another column would otherwise pass for an empty log_file.
             EXPECT_EQ(manifest[0][8], "log_file");
             EXPECT_EQ(manifest[1][1], "converted-without-log");
             EXPECT_EQ(manifest[1][7], "lot/PT1.HEX");
             // Empty although lot/PT1.LOG exists: that file describes an earlier run, so the
             // manifest must not offer it as this image's log.
             EXPECT_EQ(manifest[1][8], "");
         }},

        {"dry run: LOG that cannot be written",
         [](const fs::path& root) {
             // The same lot as in the row above, so that the forecast can be held against the real
             // run: one failure and exit status 1 in both, but no file created here.
             put_example(root / "lot", "PT1");
             write_bytes((root / "lot/PT1.LOG").string(), "earlier log\r\n");
         },
         BATCH,
         {"--dry-run", "lot"},
         1,
         "lot/PT1: would write lot/PT1.HEX, but not its log: PT1.LOG cannot be written, so the "
         "PT1.LOG there would be left from an earlier run\n"
         "1 unit: 0 would convert, 1 would fail, 0 skipped (dry run)\n",
         "",
         {},
         {},
         AS_USER,
         read_only("lot/PT1.LOG")},
        // ... and is said beside every other fault of the unit, whose status,
        // the more serious, it keeps.
        {"LOG that cannot be written, of an inaccurate unit",
         [](const fs::path& root) {
             // The altered CRF leads to a coefficient of 2.4576e+09, above 2147483647, the largest
             // signed 32-bit value. The unit thus has two faults at once, and both must appear in
             // the output while the status stays inaccurate.
             fs::create_directories(root / "lot");
             write_bytes((root / "lot/PT1.CRF").string(),
                         with_line(example("PT4471.CRF"), 27, "30"));
             write_bytes((root / "lot/PT1.CRT").string(), example("PT4471.CRT"));
             write_bytes((root / "lot/PT1.LOG").string(), "earlier log\r\n");
         },
         BATCH,
         {"--manifest", "m.csv", "lot"},
         1,
         "lot/PT1: inaccurate: accuracy error saturated_coefficient pressure_error: coefficient "
         "pc[15] saturates: its value 2.4576e+09 does not fit in 32 bits and is written as "
         "-2147483648; " +
             rejected_stale_log + "\n1 unit: 0 converted, 1 failed (1 inaccurate), 0 skipped\n",
         "",
         {},
         {"lot/PT1.HEX.rejected", "m.csv"},
         AS_USER | OWN_IMAGE,
         read_only("lot/PT1.LOG"),
         [rejected_stale_log](const fs::path& root) {
             const CsvRows manifest = manifest_rows(root / "m.csv");
             ASSERT_EQ(manifest.size(), 2u);
             EXPECT_EQ(field_of(manifest, 1, "status"), "inaccurate");
             // Searched for and not compared, because the message also carries the accuracy error
             // in front of it.
             EXPECT_NE(field_of(manifest, 1, "message").find(rejected_stale_log),
                       std::string::npos);
             EXPECT_EQ(field_of(manifest, 1, "hex_file"), "lot/PT1.HEX.rejected");
             EXPECT_EQ(field_of(manifest, 1, "log_file"), "");
         }},
        // A HEX this user may write but not read (its mode is kept) fails the
        // read-back.
        {"LOG that cannot be written, of a unit whose HEX does not verify",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // The HEX must exist beforehand: its mode, set in lock, then stays in force when the
             // batch writes the new image into it.
             write_bytes((root / "lot/PT1.HEX").string(), "earlier image\r\n");
             write_bytes((root / "lot/PT1.LOG").string(), "earlier log\r\n");
         },
         BATCH,
         // Kept where it was written, so that its bytes can be compared.
         {"--verify", "--keep-rejected-hex", "--manifest", "m.csv", "lot"},
         1,
         "lot/PT1: verify failed: cannot open PT1.HEX; " + stale_log +
             "\n1 unit: 0 converted and verified, 1 failed, 0 skipped\n",
         "",
         {"lot/PT1.HEX"},
         {"m.csv"},
         AS_USER | POSIX_ONLY, // Windows has no file one may write but not read
         [read_only](const fs::path& root) {
             // read_only only makes the function; the second pair of parentheses runs it on this
             // scratch folder.
             read_only("lot/PT1.LOG")(root);
             // Without an option the whole mode is replaced, so the owner may write and nothing
             // else. The conversion succeeds and the read-back after it cannot open the file.
             fs::permissions(root / "lot/PT1.HEX", fs::perms::owner_write);
         },
         [stale_log](const fs::path& root) {
             // The new image is in place and correct although the unit failed: the failure is that
             // it could not be checked, not that it was wrong.
             EXPECT_EQ(read_bytes((root / "lot/PT1.HEX").string()), example_hex());
             const CsvRows manifest = manifest_rows(root / "m.csv");
             ASSERT_EQ(manifest.size(), 2u);
             EXPECT_EQ(field_of(manifest, 1, "status"), "verify-failed");
             EXPECT_NE(field_of(manifest, 1, "message").find(stale_log), std::string::npos);
             EXPECT_EQ(field_of(manifest, 1, "log_file"), "");
         }},

        // 6. What is not a regular file is never waited on.
        {"FIFO named NAME.CRF",
         [](const fs::path& root) {
             put_example(root / "lot", "PT1");
             // The regular CRF goes first, since mkfifo fails where the name is taken. Opening a
             // FIFO to read normally waits for a writer, so a batch that did so would never end.
             fs::remove(root / "lot/PT1.CRF");
#ifndef _WIN32
             ASSERT_EQ(mkfifo((root / "lot/PT1.CRF").c_str(), 0644), 0);
#endif
         },
         BATCH,
         {"lot"},
         1,
         "lot/PT1: Failed to open PT1.CRF\n" + lot_summary(1, 0, 1),
         "",
         {},
         {"lot/PT1.LOG"},
         POSIX_ONLY},
        {"FIFO named FILE.HEX",
         [](const fs::path& root) {
             fs::create_directories(root / "lot");
#ifndef _WIN32
             ASSERT_EQ(mkfifo((root / "lot/PT1.HEX").c_str(), 0644), 0);
#endif
         },
         verify,
         {"lot/PT1.HEX"},
         1,
         "error: cannot read lot/PT1.HEX: it is not a regular file\nlot/PT1.HEX: FAILED, 1 "
         "error\n",
         "",
         {},
         {},
         POSIX_ONLY},

        // 7. A LOG that is the HEX: neither is written.
        {"LOG that is a link to the HEX",
         hex_linked_to_log(false),
         BATCH,
         {"lot"},
         1,
         "lot/PT1: Failed to write PT1.HEX (PT1.HEX and PT1.LOG are one file); PT1.HEX from an "
         "earlier run is left in place and is out of date\n" +
             lot_summary(1, 0, 1),
         "",
         {},
         {},
         POSIX_ONLY},
        {"LOG that is a hard link of the HEX",
         hex_linked_to_log(true),
         BATCH,
         {"lot"},
         1,
         "lot/PT1: Failed to write PT1.HEX (PT1.HEX and PT1.LOG are one file); PT1.HEX from an "
         "earlier run is left in place and is out of date\n" +
             lot_summary(1, 0, 1),
         "",
         {},
         {},
         HARD_LINKS},
        {"morbelt with a LOG that is a link to the HEX",
         hex_linked_to_log(false),
         morbelt,
         {"lot/PT1"},
         1,
         BANNER + "Failed to write lot/PT1.HEX\n" + PROMPT,
         "",
         {},
         {},
         POSIX_ONLY},

        // 8. A dry run says what the real run does.
        {"dry run: one HEX linked to another unit's",
         shared_hex(false),
         BATCH,
         {"--dry-run", "a", "b"},
         1,
         "a/PT1: would write a/PT1.HEX and a/PT1.LOG\nb/PT2: would fail: " + collides +
             "2 units: 1 would convert, 1 would fail, 0 skipped (dry run)\n",
         "",
         {},
         {},
         POSIX_ONLY},
        {"real run: one HEX linked to another unit's",
         shared_hex(false),
         BATCH,
         {"a", "b"},
         1,
         "b/PT2: " + collides + lot_summary(2, 1, 1),
         "",
         {"b/PT2.HEX"},
         {"a/PT1.LOG"},
         POSIX_ONLY},
        {"dry run: one HEX a hard link of another unit's",
         shared_hex(true),
         BATCH,
         {"--dry-run", "a", "b"},
         1,
         "a/PT1: would write a/PT1.HEX and a/PT1.LOG\nb/PT2: would fail: " + collides +
             "2 units: 1 would convert, 1 would fail, 0 skipped (dry run)\n",
         "",
         {},
         {},
         HARD_LINKS},
        {"dry run in a folder nobody may write to",
         [](const fs::path& root) { put_example(root / "lot", "PT1"); },
         BATCH,
         {"--dry-run", "lot"},
         1,
         "lot/PT1: would fail: Failed to write PT1.HEX\n"
         "1 unit: 0 would convert, 1 would fail, 0 skipped (dry run)\n",
         "",
         {},
         {},
         POSIX_ONLY | AS_USER,
         [](const fs::path& root) {
             // Without write permission on the folder no new name can be made in it, so the HEX
             // already fails. The dry run has to foresee this without trying it out in a way that
             // leaves a file.
             fs::permissions(root / "lot",
                             fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                             fs::perm_options::remove);
         }},
        {"real run in a folder nobody may write to",
         [](const fs::path& root) { put_example(root / "lot", "PT1"); },
         BATCH,
         {"lot"},
         1,
         "lot/PT1: Failed to write PT1.HEX\n" + lot_summary(1, 0, 1),
         "",
         {},
         {},
         POSIX_ONLY | AS_USER,
         [](const fs::path& root) {
             // The same lock as in the dry run above, so both rows must give the same reason:
             // Failed to write PT1.HEX.
             fs::permissions(root / "lot",
                             fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                             fs::perm_options::remove);
         }},

        // 9. A folder reached through a link is the same folder.
        {"collision through a folder alias",
         [](const fs::path& root) {
             // The folder holds two units whose names differ only in case. The expected count is 2
             // and not 3, since alias/PT1 is lot/PT1 again, already given; alias/pt1 is the other
             // unit, and its output would collide with that of lot/PT1.
             put_example(root / "lot", "PT1");
             put_example(root / "lot", "pt1");
             fs::create_directory_symlink("lot", root / "alias");
         },
         BATCH,
         {"lot/PT1.CRF", "alias"},
         1,
         "alias/pt1: Would replace PT1.LOG, which lot/PT1 wrote in this batch\n" +
             lot_summary(2, 1, 1),
         "",
         {},
         {"lot/PT1.HEX", "lot/PT1.LOG"},
         POSIX_ONLY},

        // 10. The manifest is UTF-8, and no field is a formula.
        {"manifest text",
         [](const fs::path& root) {
             // A part number with a Latin-1 byte, in both files.
             write_bytes((root / "=SUM.CRF").string(),
                         with_line(example("PT4471.CRF"), 35, "PT20K-\xE9"));
             write_bytes((root / "=SUM.CRT").string(),
                         with_line(example("PT4471.CRT"), 23, "PT20K-\xE9"));
         },
         BATCH,
         {"--manifest", "m.csv", "=SUM.CRF"},
         0,
         lot_summary(1, 1, 0),
         "",
         {},
         {"=SUM.HEX", "=SUM.LOG", "m.csv"},
         OWN_IMAGE,
         nullptr,
         [](const fs::path& root) {
             const CsvRows manifest = manifest_rows(root / "m.csv");
             ASSERT_EQ(manifest.size(), 2u);
             // The apostrophe keeps a spreadsheet from reading the field as a formula. It belongs
             // to the manifest alone: the files on disk are still called =SUM.HEX and =SUM.LOG.
             EXPECT_EQ(manifest[1][0], "'=SUM");
             // The Latin-1 byte E9 is the character U+00E9, which UTF-8 writes as the two bytes C3
             // A9. Copied as it stood, the single byte would make the manifest invalid UTF-8.
             EXPECT_EQ(manifest[1][4], "PT20K-\xC3\xA9");
             EXPECT_EQ(manifest[1][7], "'=SUM.HEX");
         }},
    };
}

// Runs each row in a fresh scratch folder, with a snapshot before and one after. Exit status and
// both streams are compared whole, then the snapshots are compared in both directions: earlier
// entries must still exist with the expected bytes, and new ones must be exactly those listed. A
// row the machine cannot support is skipped with a printed note.
TEST(HonestBatch, NoFileIsLostAndNoFailureIsReportedAsSuccess) {
    for (const Row& row : rows()) {
        // Adds the row's name to each failure reported below; the assertions are shared by the
        // whole table and would not tell which row they belong to.
        SCOPED_TRACE(row.name);
#ifdef _WIN32
        // AS_USER alone is not in this mask, so the rows that only make a LOG read-only run on
        // Windows as well.
        if ((row.flags & (POSIX_ONLY | DEAD_STDOUT)) != 0) {
            std::printf("skipped on Windows (symbolic links, FIFOs, names in two cases, "
                        "permission bits or a closed pipe): %s\n",
                        row.name);
            continue;
        }
#endif
        TempDir scratch;
        const fs::path root = scratch.path;
        if ((row.flags & HARD_LINKS) != 0) {
            // Making a link is the only sure test of support. Both names are removed again before
            // setup, so the probe shows up in neither snapshot.
            write_bytes((root / "probe").string(), "");
            const bool linked = make_hard_link(root / "probe", root / "probe2");
            fs::remove(root / "probe");
            fs::remove(root / "probe2");
            if (!linked) {
                std::printf("skipped: this file system has no hard links: %s\n", row.name);
                continue;
            }
        }
        row.setup(root);
        // ASSERT inside setup returns from setup only, so without this the program would run on a
        // half-made lot.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        std::string program = row.program;
        std::vector<std::string> args = row.args;
#ifndef _WIN32
        if ((row.flags & AS_USER) != 0 && geteuid() == 0) {
            // Without setpriv there is no way here to give up root, and as root the permission
            // bits would not bind, so the row is skipped instead of giving a false result.
            if (access("/usr/bin/setpriv", X_OK) != 0) {
                std::printf("skipped: running as root without setpriv: %s\n", row.name);
                continue;
            }
            // Before lock, so that the modes lock sets apply to files the program's user owns.
            hand_to_nobody(root);
            // The program becomes the last of setpriv's own arguments, and the row's arguments
            // follow it: --reuid=65534 --regid=65534 --clear-groups PROGRAM lot. Clearing the
            // groups matters because root's supplementary groups could still open a file.
            args.insert(args.begin(),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", program});
            program = "/usr/bin/setpriv";
        }
#endif
        if (row.lock) {
            row.lock(root);
        }
        // Taken after setup, so that the files setup made are the starting state and do not count
        // as created by the program.
        const auto before = snapshot(root);
        RunResult run;
#ifndef _WIN32
        if ((row.flags & DEAD_STDOUT) != 0) {
            run = run_with_dead_stdout(program, args, root);
        } else
#endif
        {
            run = run_program(program, args, root, "", true);
        }
        // Each test's register is named differently each run.
        run.output = testing::without_register_lines(run.output);
        run.errors = testing::without_register_lines(run.errors);
        EXPECT_EQ(run.exit_status, row.exit_status);
        EXPECT_EQ(run.output, row.output);
        EXPECT_EQ(run.errors, row.errors);
        // Has to come before the second snapshot, which reads files a row may have made
        // unreadable, such as the HEX with write permission only. Modes are not part of a
        // snapshot, so opening them causes no difference.
        unlock(root);
        const auto after = snapshot(root);
        for (const auto& [path, bytes] : before) {
            const auto found = after.find(path);
            // ASSERT, because found is dereferenced next and must not be the end iterator.
            ASSERT_NE(found, after.end()) << path << " is gone";
            if (row.changed.count(path) != 0) {
                EXPECT_NE(found->second, bytes) << path << " should have changed";
            } else {
                EXPECT_EQ(found->second, bytes) << path << " changed";
            }
        }
        std::set<std::string> created;
        for (const auto& [path, bytes] : after) {
            // A path counts as created when the first snapshot lacks it, whatever it is: file,
            // folder or link.
            if (before.count(path) == 0) {
                created.insert(path);
                // The length test keeps size() - 4 from wrapping below zero on a short path.
                // lot/PT1.HEX.rejected does not end in .HEX, so an image set aside is not compared
                // here.
                if ((row.flags & OWN_IMAGE) == 0 && path.size() > 4 &&
                    path.substr(path.size() - 4) == ".HEX") {
                    EXPECT_EQ(bytes, example_hex()) << path;
                }
            }
        }
        EXPECT_EQ(created, row.created);
        if (row.check) {
            row.check(root);
        }
    }
}

} // namespace
} // namespace morbelt
