/*
 * Decides whether a conversion gets a run log, by trying to open either input file, and if so
 * creates the log and writes its header through log_printf.
 */
#include "driver/run_log.h"

#include "driver/banner.h"
#include "driver/base_name.h"
#include "platform/log_file.h"
#include "platform/text_file.h"

namespace morbelt {

namespace {

bool can_open(const char* path) {
    TextIn in;
    if (!text_open(in, path)) {
        return false;
    }
    text_close(in);
    return true;
}

} // namespace

bool run_log_wanted(const char* base_name) {
    char name[NAME_BUFFER_SIZE];
    // The same buffer serves both names in turn, so the .crf test must finish before the .crt name
    // is formed.
    form_file_name(name, base_name, ".crf");
    const bool crf_found = can_open(name);
    form_file_name(name, base_name, ".crt");
    const bool crt_found = can_open(name);
    return crf_found || crt_found;
}

bool open_run_log(const char* base_name) {
    // Without either file there is nothing to log, and an earlier log stays.
    if (!run_log_wanted(base_name)) {
        return false;
    }
    char name[NAME_BUFFER_SIZE];
    form_file_name(name, base_name, ".LOG");
    // log_open comes first, since the header lines go to the log it opens.
    log_open(name);
    log_printf("Morbelt V2.0 - %s\n", MAKER_NOTICE);
    log_printf("            %s\n", MAKER_WEB_ADDRESS);
    log_printf("This utility converts CRF/CRT coeffs into HEX\n");
    log_printf("---------------------------------------------\n");
    return true;
}

} // namespace morbelt
