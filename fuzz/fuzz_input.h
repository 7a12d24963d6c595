#pragma once

// The input of the targets that take a CRF and a CRT: two bytes giving the
// length of the CRF text (little-endian; a length beyond the input takes all
// of it), the CRF text, then the CRT text. The same seeds reach them all.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analog/analog_coeffs.h"
#include "analog/read_crf.h"
#include "analog/read_crt.h"
#include "platform/text_file.h"

namespace morbelt {

struct FuzzPair {
    const std::uint8_t* crf = nullptr;
    std::size_t crf_size = 0;
    const std::uint8_t* crt = nullptr;
    std::size_t crt_size = 0;
};

// False for an input too short to hold the length.
inline bool split_pair(const std::uint8_t* data, std::size_t size, FuzzPair& pair) {
    if (size < 2) {
        return false;
    }
    const std::size_t body = size - 2;
    std::size_t crf_size = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1])
                                                                   << 8;
    if (crf_size > body) {
        crf_size = body;
    }
    pair.crf = data + 2;
    pair.crf_size = crf_size;
    pair.crt = pair.crf + crf_size;
    pair.crt_size = body - crf_size;
    return true;
}

using LineReader = ReadStatus (*)(TextIn&, AnalogCoeffs&);

inline ReadStatus read_text(LineReader reader, const std::uint8_t* text, std::size_t size,
                            AnalogCoeffs& record) {
    TextIn in;
    text_open_memory(in, text, size);
    return reader(in, record);
}

// The caller does not initialise the record; a fill pattern stands for
// whatever its storage held.
inline void fill_unset_record(AnalogCoeffs& record) {
    std::memset(&record, 0xA5, sizeof record);
}

// The record both files give, as morbelt reads them: the CRF, then the CRT
// unless the CRF failed. The status is the first failure's, or READ_OK;
// crt_failed tells which file it belongs to.
inline ReadStatus read_pair(const FuzzPair& pair, AnalogCoeffs& record, bool& crt_failed) {
    fill_unset_record(record);
    crt_failed = false;
    const ReadStatus crf_status = read_text(read_crf_lines, pair.crf, pair.crf_size, record);
    if (crf_status != READ_OK) {
        return crf_status;
    }
    const ReadStatus crt_status = read_text(read_crt_lines, pair.crt, pair.crt_size, record);
    crt_failed = crt_status != READ_OK;
    return crt_status;
}

} // namespace morbelt
