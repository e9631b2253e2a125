#pragma once
// Document units of the stand-in's models. A dimension is kept in millimetres in the model;
// SolidWorks answers Dimension.SystemValue in metres and Dimension.Value in the document's
// length unit (user preference 47, swUnitsLinear: 0 mm, 1 cm, 2 m, 3 in, 4 ft, 5 ft-in,
// 6 angstrom, 7 nm, 8 micron, 9 mil, 10 microinch).
#include "StubModel.h"

namespace swstub {

// Millimetres in one unit of the document's length unit.
double DocumentLengthUnitMm(const Json& model);
double StoredToValue(const Json& model, double storedMm);
double ValueToStored(const Json& model, double value);
inline double StoredToSystemValue(double storedMm) { return storedMm / 1000.0; }
inline double SystemValueToStored(double metres) { return metres * 1000.0; }

} // namespace swstub
