#pragma once

#include <string>
#include <vector>

namespace morbelt {

// An <svg> histogram of the largest pressure errors of a lot's judged units,
// in % of full scale, on a logarithmic axis of whole decades that holds them
// and the tolerance, which is marked. Errors of exactly 0 and errors that
// are not finite numbers get a bar of their own at either end, since no log
// axis holds them. The no_figure units (not judged, or judged without a
// pressure error) get a bar of their own after those, in the colour of the
// errors, so that no unit is left out. Nothing is drawn ("") when there is no
// unit.
std::string error_histogram_svg(const std::vector<double>& errors_percent_fs, int no_figure,
                                double tolerance_percent_fs);

} // namespace morbelt
