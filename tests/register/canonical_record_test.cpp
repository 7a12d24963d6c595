#include "register/canonical_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "register/register_records.h"

namespace morbelt {
namespace {

// Registers in the field hold records hashed by every earlier version: the
// serialization and record_sha256 of these records are pinned, byte for byte,
// so that no change of the code that makes them (or hashes them) moves one.

RunRecord pinned_run() {
    RunRecord run;
    run.id = 7;
    run.kind = RUN_CONVERT;
    run.started_utc = "2026-12-17T14:30:00Z";
    run.lot = "L7";
    run.operator_name = "ann \"o'neil\"; \xff\x01";
    run.host = "bench-2";
    run.morbelt_version = "2.2.0";
    run.command_line = "morbelt-batch --history h.db lot7";
    run.options = "--accuracy=enforce";
    return run;
}

// Every kind of value: integers (one negative), reals (one -0, one NaN), text,
// bytes with a NUL and bytes that are no UTF-8, null, and a column of the
// second schema version set.
UnitRecord pinned_unit() {
    UnitRecord u;
    u.id = 8;
    u.run = 7;
    u.lot = "L7";
    u.unit = "lot7/PT4471";
    u.converted_utc = "2026-12-17T14:30:01Z";
    u.operator_name = "ann";
    u.host = "bench-2";
    u.morbelt_version = "2.2.0";
    u.options = "--accuracy=enforce";
    u.status = STATUS_CONVERTED;
    u.message = "PT4471: converted";
    u.serial_number = "20A517";
    u.part_number = "PX-100";
    u.calibration_date = "20261201";
    u.crf_sha256 = std::string(64, 'a');
    u.crt_sha256 = std::string(64, 'b');
    u.hex_sha256 = std::string(64, 'c');
    u.log_sha256 = std::string(64, 'd');
    u.crf = std::string("CRF\0bytes\r\n", 11);
    u.crt = std::string(1100, '\xe9');
    std::string image(256, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 37);
    }
    u.image = image;
    u.image_sha256 = std::string(64, 'e');
    u.accuracy = "warning";
    u.pressure_error_percent_fs = 0.0123;
    u.temperature_error = -0.0;
    u.reading_notes = "warning W1: a note\n";
    u.compared_with = -3;
    u.drift_pressure_percent_fs = std::numeric_limits<double>::quiet_NaN();
    u.drift_temperature = 1e300;
    u.warnings = "calibration_drift";
    u.origin_station = "station-1";
    return u;
}

std::string hex_of(const Sha256Digest& digest) {
    return sha256_hex(digest);
}

TEST(CanonicalRecord, RecordHashesArePinned) {
    Sha256Digest previous{};
    for (std::size_t i = 0; i < previous.size(); ++i) {
        previous[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    RunEnd end;
    end.id = 9;
    end.run = 7;
    end.ended_utc = "2026-12-17T14:31:00Z";
    end.exit_status = 1;
    end.units = 1;
    UnitRecord sparse;
    sparse.id = 10;
    sparse.run = 7;
    sparse.status = "failed";
    const struct {
        const char* name;
        RegisterRow row;
        const char* after_zero;     // record_sha256 as the chain's first record
        const char* after_previous; // after the record whose hash is previous
    } cases[] = {
        {"run", run_row(pinned_run()),
         "a07d0ec2ad47a13bf723ba056670e6c2e23aa582e154e424e605e1007f25263c",
         "537dffeea2292f303a7df3e78388711e18d2e68fcb7e3c4c324ff20b5131c847"},
        {"unit", unit_row(pinned_unit()),
         "252a7924ff44d7ec0c20b8f699d0856da71a959f285df4571fc4908d8837651b",
         "73a48820f8548a27ca884ee6cb5275e2041287a13372bc55144df47204485085"},
        {"run end", run_end_row(end),
         "275b8c6a3a8b9417119725f929459fb1a42ef3973a1e77e9b37a22f453506a67",
         "96349b597438a599bc7c911a013918e88e74795d194c3ae4bc14c8fcd5940687"},
        {"sparse unit", unit_row(sparse),
         "c498edc2d08725e5f778f39552b6df616d778c04788ec0c75622cab98d3ece5b",
         "ed6678077dcf54b66d1454a6ab7870b58385bfe1936fb272736570a7cb4aedff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_of(chained_hash(chain_start(), c.row)), c.after_zero) << c.name;
        EXPECT_EQ(hex_of(chained_hash(previous, c.row)), c.after_previous) << c.name;
        // The hash is of the previous hash's bytes followed by the serialization.
        std::string hashed(previous.begin(), previous.end());
        hashed += canonical_serialization(c.row);
        EXPECT_EQ(hex_of(chained_hash(previous, c.row)),
                  hex_of(sha256_of(hashed.data(), hashed.size())))
            << c.name;
    }
}

// The serialization of a run's end, written out by the documented grammar.
TEST(CanonicalRecord, SerializationIsTheDocumentedOne) {
    RunEnd end;
    end.id = 9;
    end.run = -2;
    end.ended_utc = "2026-12-17T14:31:00Z";
    end.exit_status = 1;
    end.units = 0x0102030405060708;
    end.origin_sha256 = "f0";
    const auto u64 = [](std::uint64_t value) {
        std::string bytes;
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
        return bytes;
    };
    const auto text = [&u64](const std::string& bytes) { return u64(bytes.size()) + bytes; };
    // origin_station is null and of the second version: left out.
    const std::string expected = text("run_ends") + u64(6) + text("id") + 'I' + u64(9) +
                                 text("run") + 'I' + u64(static_cast<std::uint64_t>(-2)) +
                                 text("ended_utc") + 'T' + text("2026-12-17T14:31:00Z") +
                                 text("exit_status") + 'I' + u64(1) + text("units") + 'I' +
                                 u64(0x0102030405060708) + text("origin_sha256") + 'T' + text("f0");
    EXPECT_EQ(canonical_serialization(run_end_row(end)), expected);
}

} // namespace
} // namespace morbelt
