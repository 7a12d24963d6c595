// Linked into every test program: each test gets a register file of its own,
// named by MORBELT_HISTORY for the programs it starts, so that no test ever
// records into the developer's (or CI's) own register, and no test sees the
// records of another. Removed when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

class OwnRegister : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        std::random_device seed;
        std::mt19937_64 random(seed());
        path_ = (std::filesystem::temp_directory_path() /
                 ("morbelt-test-history-" + std::to_string(random()) + ".db"))
                    .string();
        set(path_.c_str());
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ignored;
        for (const char* ending : {"", "-wal", "-shm", "-journal"}) {
            std::filesystem::remove(path_ + ending, ignored);
        }
        set("");
    }

  private:
    static void set(const char* value) {
#ifdef _WIN32
        _putenv_s("MORBELT_HISTORY", value);
#else
        // NOLINTNEXTLINE(concurrency-mt-unsafe): between tests, no thread runs.
        setenv("MORBELT_HISTORY", value, 1);
#endif
    }

    std::string path_;
};

// Before main, as gtest_main runs the tests without a hook of its own.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnRegister);
    return true;
}();

} // namespace
