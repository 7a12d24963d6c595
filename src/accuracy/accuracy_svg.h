#pragma once

#include <string>

#include "accuracy/accuracy.h"

namespace morbelt {

// One picture of a judged unit, as an <svg> element that stands alone as a file
// or inside an HTML page: a heat map of P_d - P over the rated box in % FS,
// cells beyond tolerance outlined and the largest error ringed, temperatures
// without an envelope grey; beside it T_d - T against T with the rounding
// bound and the tolerance; a title with the serial number, part number and
// verdict. Every text is escaped; no script, no external resource.
std::string accuracy_svg(const AccuracyResult& result);

// text with every character that XML and HTML treat specially escaped, and
// every byte that is not printable ASCII written as \xNN.
std::string xml_text(const std::string& text);

} // namespace morbelt
