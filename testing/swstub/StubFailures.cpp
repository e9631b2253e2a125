/*
 * Reads failure switches from a document's JSON model; only a boolean true counts, so a missing
 * key means no failure.
 */
#include "StubFailures.h"

namespace swstub {
namespace {

bool Flag(const Json& model, const char* key) {
    auto it = model.find(key);
    return it != model.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

bool SaveFails(const Json& model) { return Flag(model, "saveFails"); }
bool ExportFails(const Json& model) { return Flag(model, "exportFails"); }

} // namespace swstub
