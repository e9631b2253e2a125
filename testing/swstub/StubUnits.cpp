#include "StubUnits.h"

namespace swstub {

double DocumentLengthUnitMm(const Json& model) {
    static const double kMm[] = {1.0, 10.0, 1000.0, 25.4, 304.8, 25.4, 1e-7, 1e-6, 1e-3, 0.0254, 0.0000254};
    long unit = 0;
    if (auto prefs = model.find("preferences"); prefs != model.end() && prefs->is_object())
        if (auto u = prefs->find("47"); u != prefs->end() && u->is_number_integer()) unit = u->get<long>();
    // Feet and inches answer in inches, as SolidWorks' API does.
    return unit >= 0 && unit < static_cast<long>(std::size(kMm)) ? kMm[unit] : 1.0;
}

double StoredToValue(const Json& model, double storedMm) { return storedMm / DocumentLengthUnitMm(model); }
double ValueToStored(const Json& model, double value) { return value * DocumentLengthUnitMm(model); }

} // namespace swstub
