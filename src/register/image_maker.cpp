/*
 * Returns the first unit whose status makes an image, as a pointer into units.
 */
#include "register/image_maker.h"

namespace morbelt {

const UnitRecord* image_maker(const std::vector<UnitRecord>& units) {
    for (const UnitRecord& unit : units) {
        if (makes_image(unit.status)) {
            return &unit;
        }
    }
    return nullptr;
}

} // namespace morbelt
